# What every script does first. Sourced; leaves the working directory alone, so relative paths keep their meaning.
# shellcheck shell=bash

root=$(CDPATH='' cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build

install_missing_packages() {
    local package missing=() sudo=()
    while read -r package; do
        if [[ $(dpkg-query --show --showformat='${db:Status-Status}\n' "$package" 2>/dev/null) != installed* ]]; then
            missing+=("$package")
        fi
    done < <(grep -v -e '^#' -e '^$' "$root/scripts/packages.txt")
    ((${#missing[@]} > 0)) || return 0

    echo "Installing missing Debian packages: ${missing[*]}"
    ((EUID == 0)) || sudo=(sudo)
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install --yes --no-install-recommends "${missing[@]}"
}

build_everything() {
    install_missing_packages </dev/null
    cmake -S "$root" --preset default --log-level=WARNING >/dev/null
    cmake --build "$build"
}
