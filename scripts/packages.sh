# Installs the Debian or Ubuntu packages that a command needs, only those that are missing.
# Sourced by scripts/run, scripts/test, scripts/windows, scripts/releases, scripts/bench,
# scripts/fuzz and scripts/memcheck.

BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-qpa-plugins fonts-liberation)
# The picture loader reads PNG, JPEG and GIF files with the formats' own libraries, whose
# errors and warnings it judges by their codes (Qt's readers pass on neither), and the tests
# write their PNG and JPEG fixtures with them.
BUILD_PACKAGES+=(libpng-dev libjpeg62-turbo-dev libgif-dev)
# The build renders the icon from its SVG (librsvg2-bin's rsvg-convert) and takes Debian's
# hardening flags from dpkg-buildflags (dpkg-dev).
BUILD_PACKAGES+=(librsvg2-bin dpkg-dev)
# Xvfb and xdotool run the end-to-end tests in a real X server with real input; libx11-dev
# lets them close a window as a window manager would. util-linux's setpriv lets a test run by
# root load a file as an unprivileged user, who may not read every file. The tests of the
# installed tree and of the Debian package validate the desktop files (desktop-file-utils,
# appstream), make the package (dpkg-dev has dpkg-shlibdeps) and tell a stripped executable
# (file). tst_abuse closes a window as the window system does, through Qt's platform
# interface (qt6-base-private-dev). tst_screenreader reads and drives the program as a screen
# reader does, in a D-Bus session of its own (dbus) with the accessibility bus (at-spi2-core).
TEST_PACKAGES=(xvfb xdotool libx11-dev util-linux desktop-file-utils appstream dpkg-dev file qt6-base-private-dev
    dbus at-spi2-core)
# The package is checked against Debian's policy (lintian); the program runs on Wayland in a
# headless Weston with Qt's Wayland plugin (weston, qt6-wayland).
TEST_PACKAGES+=(lintian weston qt6-wayland)
# The end-to-end tests also run the program under the platform theme that Qt loads on a GNOME
# desktop (qt6-gtk-platformtheme), which brings GTK in, with its dark Adwaita, in a D-Bus session
# with the desktop's portal, which the theme asks for the desktop's settings (xdg-desktop-portal,
# with GTK's backend, xdg-desktop-portal-gtk), and under qt6ct's dark colour scheme (qt6ct).
# tst_keyboard needs a real window manager, one that gives the keyboard back to the main window
# when the About window closes (openbox).
TEST_PACKAGES+=(qt6-gtk-platformtheme xdg-desktop-portal xdg-desktop-portal-gtk qt6ct openbox)
# tst_orca listens to the program with Orca, which speaks through speech-dispatcher with the
# voices of espeak-ng, into the null driver of libao (libao4): no sound card is needed.
TEST_PACKAGES+=(orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng libao4)
# The checks of reproducible packages build the last commit in clones of the sources (git).
TEST_PACKAGES+=(git)
# scripts/windows: the MinGW-w64 compilers for 64-bit Windows, with the POSIX thread model that
# Qt needs; nasm for libjpeg-turbo's SIMD code; icoutils' icotool for the program's .ico; Wine,
# which runs the build's programs and tests (wine has the launcher, wine64 the 64-bit loader),
# and the faces of Windows that Wine's own build of them gives (fonts-wine), of which
# scripts/wine-run puts "MS Sans Serif" (sserife.fon) and Tahoma into the Fonts folder of its
# Wine prefix, where this Wine looks for them; Xvfb and xdotool for the
# end-to-end check of the Windows program; Info-ZIP's zip, which packs the Windows folder the
# same way whoever packs it. dpkg-dev (above) unpacks Debian's sources.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix nasm icoutils wine wine64 fonts-wine xvfb xdotool zip)
# Qt for Windows is built from the source of Debian 13's Qt (6.8, a line that Qt supports for
# long), with the tools (moc, rcc, uic) of that very version: scripts/windows runs in a chroot of
# this suite (scripts/releases --windows), whose chroot holds these packages as well.
WINDOWS_SUITE=trixie
# scripts/releases: mmdebstrap makes the Debian chroots, checking the archive against Debian's
# keys (debian-archive-keyring); a run enters them with util-linux's unshare and chroot, and
# brings its loopback network up with iproute2's ip. git makes the bundle of the last commit.
RELEASES_PACKAGES=(mmdebstrap debian-archive-keyring util-linux iproute2 git)
# libFuzzer and its sanitizers come with clang's runtime (scripts/fuzz), that of the release's
# own clang; scripts/fuzz builds the picture libraries from their Debian sources (dpkg-source).
FUZZ_PACKAGES=(clang libclang-rt-dev dpkg-dev)
# scripts/memcheck
MEMCHECK_PACKAGES=(valgrind)

ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    if ! command -v apt-get >/dev/null 2>&1; then
        echo "Please install these packages (Debian names): ${missing[*]}" >&2
        return 1
    fi
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
