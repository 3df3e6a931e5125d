#include "blendpictures.h"

#include "mixcolors.h"
#include "picturesurface.h"

#include <cstdint>

namespace {

// The walk itself, column-major: every row of a column is done before the next column
// starts. The bounds are the first source's size in twips over the fixed divisor, in
// single precision, as picturesurface.h says why; the row bound is taken again for every
// column. A point's number is compared as a float, which is exact for every number below
// 2^24, far beyond the widest picture.
void BlendEveryPoint(const PictureSurface &first, const PictureSurface &second,
                     PictureSurface &target, const EventsHook &handleEvents)
{
    const float columns = first.widthInTwips() / TwipsPerPixel;
    for (std::int32_t x = 0; x < columns; ++x) {
        const float rows = first.heightInTwips() / TwipsPerPixel;
        for (std::int32_t y = 0; y < rows; ++y) {
            const ColourWord c1 = first.readPixel(x, y);
            const ColourWord c2 = second.readPixel(x, y);
            target.writePixel(x, y, MixColors(c1, c2));
            if (handleEvents() == Continuation::Stop)
                return;
        }
    }
}

} // namespace

void BlendPictures(const PictureSurface &first, const PictureSurface &second,
                   PictureSurface &target, Trigger &trigger, const EventsHook &handleEvents)
{
    trigger.setTriggerEnabled(false);
    BlendEveryPoint(first, second, target, handleEvents);
    trigger.setTriggerEnabled(true);
}
