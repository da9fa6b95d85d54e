// Leaks of system libraries in every fuzz target, in the scripts/fuzz tree
// and in the replay of the seeds alike. Our own code is never suppressed.
//
// The suppressions are those of tests/lsan.supp, compiled in from there.
//
// Qt 5.15's JSON parser leaks an array or object that a later duplicate key
// of the same object replaces ({"a":[1],"a":[2]}). A suppression cannot name
// it: Qt is built without frame pointers, so the fast unwinder that keeps
// the fuzzers quick stops in the parser's internal functions, which have no
// names, and the slow one costs most of a target's speed. So the parser is
// run here with leak detection off for what it allocates, and only that:
// our code's leak of what it returned is still reported, allocated as it is
// outside the parser.

#include "lsansupp.h"

#include <QJsonDocument>

#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#define KX_FUZZ_WITH_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_FUZZ_WITH_LSAN 1
#endif
#endif

extern "C" const char* __lsan_default_suppressions()
{
    return KX_LSAN_SUPPRESSIONS;
}

#ifdef KX_FUZZ_WITH_LSAN
#include <sanitizer/lsan_interface.h>

// Stands in for Qt's own for every call from the target's code, and calls it.
QJsonDocument QJsonDocument::fromJson(const QByteArray& json, QJsonParseError* error)
{
    using Parse = QJsonDocument (*)(const QByteArray&, QJsonParseError*);
    static const Parse qtParse = reinterpret_cast<Parse>(
        dlsym(RTLD_NEXT, "_ZN13QJsonDocument8fromJsonERK10QByteArrayP15QJsonParseError"));
    if (!qtParse)
        __builtin_trap();
    __lsan_disable();
    QJsonDocument document = qtParse(json, error);
    __lsan_enable();
    return document;
}
#endif
