#pragma once

// The even-rounded average of two channel values by integer arithmetic alone, a reference
// independent of the floating-point rounding that the program uses: an odd sum lies half-way
// between two whole numbers, and the even one of them wins.
inline int EvenRoundedAverage(int a, int b)
{
    const int sum = a + b;
    const int half = sum / 2;
    return (sum % 2 == 1 && half % 2 == 1) ? half + 1 : half;
}
