// Links the engine with nothing but the standard library and mixes one pair of colours:
// red and blue make purple, each half going to the even neighbour 128.
#include "mixcolors.h"

#include <cstdio>

int main()
{
    const ColourWord purple = MixColors(0x000000FF, 0x00FF0000);
    if (purple != 0x00800080) {
        std::fprintf(stderr, "red and blue mixed to %08X, not 00800080\n", unsigned(purple));
        return 1;
    }
    return 0;
}
