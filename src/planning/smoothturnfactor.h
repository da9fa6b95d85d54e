#pragma once

// The product of the factors 2, 3, 5 and 7 of k: how many of k whole turns
// of an angled multi-pass fill can be folded into one scan path and still
// leave equal repeats for the machine to run. 1 when none divides k.
inline int SmoothTurnFactor(int k)
{
    int s = 1;
    bool divided = true;
    while (k > 1 && divided) {
        divided = false;
        for (int f : {2, 3, 5, 7}) {
            if (k % f == 0) {
                k /= f;
                s *= f;
                divided = true;
                break;
            }
        }
    }
    return s;
}
