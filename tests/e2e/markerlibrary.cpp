// A library that a program must never load: copied under the names of Qt's libraries into the
// directory that a program starts from, it writes the file that ORVANE_MARKER names as soon as
// it is loaded, and holds nothing else. Its version script gives it the version nodes of Qt's
// libraries, so that the dynamic loader takes it for one of them.
#include <cstdio>
#include <cstdlib>

namespace {

[[gnu::constructor]] void WriteMarker()
{
    if (const char *marker = std::getenv("ORVANE_MARKER")) {
        if (std::FILE *file = std::fopen(marker, "w"))
            std::fclose(file);
    }
}

} // namespace
