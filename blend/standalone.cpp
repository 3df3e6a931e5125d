// Links the engine with nothing but the standard library and runs a pass over pictures of a
// single point, red and blue: the result must be purple, each half going to the even
// neighbour 128.
#include "blendpictures.h"
#include "picturesurface.h"

#include <cstdio>

namespace {

// A picture of one point, held in memory.
class OnePoint : public PictureSurface
{
public:
    explicit OnePoint(ColourWord colour)
        : m_colour(colour)
    {
    }

    ColourWord colour() const { return m_colour; }

    float widthInTwips() const override { return TwipsPerPixel; }
    float heightInTwips() const override { return TwipsPerPixel; }

    ColourWord readPixel(std::int32_t x, std::int32_t y) const override
    {
        return x == 0 && y == 0 ? m_colour : CLR_INVALID;
    }

    void writePixel(std::int32_t x, std::int32_t y, ColourWord colour) override
    {
        if (x == 0 && y == 0)
            m_colour = colour;
    }

private:
    ColourWord m_colour;
};

// Nothing to disable: no user can start a second pass here.
class NoTrigger : public Trigger
{
public:
    void setTriggerEnabled(bool) override {}
};

} // namespace

int main()
{
    const OnePoint red(0x000000FF);
    const OnePoint blue(0x00FF0000);
    OnePoint result(Black);
    NoTrigger trigger;
    BlendPictures(red, blue, result, trigger, [] { return Continuation::GoOn; });
    if (result.colour() != 0x00800080) {
        std::fprintf(stderr, "red and blue blended to %08X, not 00800080\n", unsigned(result.colour()));
        return 1;
    }
    return 0;
}
