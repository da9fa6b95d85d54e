/*
 * Walks the bytes once with a stack of open scopes, one for each brace or bracket, and stops at
 * the first member name its object already holds. A string counts as a name just while its object
 * expects one: after the opening brace or a comma, until the next colon.
 */
#include "jsonduplicatekeys.h"

#include <set>
#include <string_view>
#include <vector>

namespace {

struct JsonScope
{
    bool object = false;
    bool expectName = false;
    std::set<std::string_view> names;
};

} // namespace

bool FuzzJsonHasDuplicateKey(const QByteArray& text)
{
    const char* const bytes = text.constData();
    const int size = text.size();
    std::vector<JsonScope> scopes;
    for (int at = 0; at < size; ++at) {
        switch (bytes[at]) {
        case '{':
            scopes.push_back({true, true, {}});
            break;
        case '[':
            scopes.push_back({false, false, {}});
            break;
        case '}':
        case ']':
            if (!scopes.empty())
                scopes.pop_back();
            break;
        case ':':
            if (!scopes.empty())
                scopes.back().expectName = false;
            break;
        case ',':
            if (!scopes.empty() && scopes.back().object)
                scopes.back().expectName = true;
            break;
        case '"': {
            const int start = ++at;
            while (at < size && bytes[at] != '"')
                at += (bytes[at] == '\\') ? 2 : 1;
            // A backslash as the last byte makes the step of two overshoot: for a lone quote and
            // backslash, at reaches 3 with size 2. The name must end within the text.
            if (at > size)
                at = size;
            if (!scopes.empty() && scopes.back().object && scopes.back().expectName
                && !scopes.back().names.emplace(bytes + start, size_t(at - start)).second)
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}
