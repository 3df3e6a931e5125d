# Sourced by the scripts that build from Debian's own sources (scripts/windows, scripts/fuzz):
# fetches source packages through an apt configuration of the script's own, into a cache that
# the script names.
debian_sources_user=scripts/$(basename "$0")

# open_debian_sources CACHE: sets up the private apt configuration in CACHE/apt, downloading into
# CACHE/sources, and updates its lists.
open_debian_sources() {
    local cache=$1
    # deb-src lines for the Debian archives that the system's apt sources name, with lists and
    # downloads of their own: the system's apt configuration is read, its sources and state are
    # never changed. The archives' signatures are checked against Debian's archive keys alone, as
    # the system's own lines for Debian are, rather than against every key that the system trusts.
    apt_directory=$cache/apt
    debian_sources=$cache/sources
    mkdir -p "$apt_directory/lists/partial" "$apt_directory/sources.list.d" "$debian_sources"
    apt-get indextargets 'Identifier: Packages' 'Origin: Debian' \
        --format 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(REPO_URI) $(RELEASE) $(COMPONENT)' \
        | sort -u >"$apt_directory/sources.list"
    if [ ! -s "$apt_directory/sources.list" ]; then
        echo "$debian_sources_user: the system's apt sources name no Debian archive to take the sources from" >&2
        exit 1
    fi
    # Each line also alone, for fetch_source to ask one suite at a time.
    rm -f "$apt_directory"/suite-*.list
    split --lines=1 --numeric-suffixes --additional-suffix=.list "$apt_directory/sources.list" "$apt_directory/suite-"
    # apt reads this file (private_apt's -c) after the system's configuration, so it has the last
    # word: nothing goes unsigned or unchecked, whatever the system allows, and none of the
    # commands that the system runs after updating its own lists (a refresh of its software
    # catalogue, say) runs after an update of these.
    cat >"$apt_directory/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_directory/sources.list";
Dir::Etc::SourceParts "$apt_directory/sources.list.d";
Dir::State::Lists "$apt_directory/lists";
Dir::Cache "$apt_directory/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
Acquire::AllowInsecureRepositories "false";
Acquire::AllowDowngradeToInsecureRepositories "false";
APT::Get::AllowUnauthenticated "false";
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
// apt downloads as its sandbox user only into directories that this user may enter, which the
// user's cache is not: it downloads as the user who runs the script instead (as root, outside
// the sandbox), and checks each file against the signed indexes all the same.
APT::Sandbox::User "$(id -un)";
EOF
    private_apt update -qq
}

private_apt() {
    apt-get -c "$apt_directory/apt.conf" "$@"
}

# fetch_source PACKAGE: downloads the newest source of PACKAGE that the archives serve into
# $debian_sources, unless it is there already, and prints the path of its .dsc. Each suite is
# asked on its own (a security update, the point release's updates, the release), newest
# version first: where the newest cannot be had (a mirror without the security archive's
# sources, say), the next is taken, and a version that two suites hold comes from either.
fetch_source() {
    local package=$1 line dsc list
    local found=()
    while read -r line; do
        # Nothing, from a suite that does not hold the package.
        dsc=$(private_apt -o Dir::Etc::SourceList="$apt_directory/$line" source --print-uris -qq "$package" 2>/dev/null \
            | awk '$2 ~ /\.dsc$/ { print $2 }') || true
        if [ -n "$dsc" ]; then
            found+=("$(dsc_version "$dsc") $dsc $line")
        fi
    done < <(cd "$apt_directory" && ls suite-*.list)
    while read -r _ dsc list; do
        if (cd "$debian_sources" && private_apt -o Dir::Etc::SourceList="$apt_directory/$list" source --download-only -qq \
            "$package" >/dev/null); then
            echo "$debian_sources/$dsc"
            return 0
        fi
        echo "$debian_sources_user: $dsc cannot be fetched from $(cat "$apt_directory/$list"); trying the next suite" >&2
    done < <([ ${#found[@]} -eq 0 ] || printf '%s\n' "${found[@]}" | sort -rV)
    echo "$debian_sources_user: no source of $package can be fetched" >&2
    return 1
}

# dsc_version DSC: the version of a source package from its .dsc's name, which leaves out the
# epoch.
dsc_version() {
    local name
    name=$(basename "$1" .dsc)
    echo "${name#*_}"
}

