#include "machine/jobname.h"

QByteArray IncrementNumberInName(const QByteArray& name)
{
    int end = name.size();
    while (end > 0 && !(name[end - 1] >= '0' && name[end - 1] <= '9'))
        --end;
    if (end == 0)
        return name;
    int begin = end;
    while (begin > 0 && name[begin - 1] >= '0' && name[begin - 1] <= '9')
        --begin;
    // Add one digit by digit, so that a run of any length counts up without
    // overflow.
    QByteArray digits = name.mid(begin, end - begin);
    int i = digits.size() - 1;
    for (; i >= 0; --i) {
        if (digits[i] != '9') {
            digits[i] = char(digits[i] + 1);
            break;
        }
        digits[i] = '0';
    }
    if (i < 0)
        digits.prepend('1');
    return name.left(begin) + digits + name.mid(end);
}
