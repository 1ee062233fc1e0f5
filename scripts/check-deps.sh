#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when the build or the tests rely on a file that a fresh Debian 12 would lack after
# scripts/install-deps.sh: every file from outside the tree that a configured build reads (the
# inputs of its ninja graph, custom commands and CMake's own re-run included; the headers in
# ninja's dependency log once something was built; the files and programs in CMake's cache) and
# every program in the table below must belong to a package that install-deps.sh installs, itself
# or through Depends and Pre-Depends. A Recommends does not count (it can be switched off, and a
# minimal install has none), nor does a package that is merely on this machine. The base system
# (Essential and Priority: required packages, as debootstrap installs them) counts.
#   scripts/check-deps.sh [BUILD_DIR]            (default build/ci)
#   scripts/check-deps.sh --packages FILE ...    the packages listed in FILE (separated by white
#                                                space) instead of install-deps.sh's
#   scripts/check-deps.sh --runtime ...          install-deps.sh --runtime's packages, and no
#                                                programs (what scripts/run.sh needs to build)
#   scripts/check-deps.sh --why PACKAGE          how PACKAGE is pulled in, or that it is not
#   scripts/check-deps.sh --programs             prints the table of programs
# Exit status: 0 all covered; 1 something is not (each file or program named with its package);
# 2 nothing to read yet (BUILD_DIR has no build.ninja: configure first).
set -euo pipefail
usage() {
    echo "usage: scripts/check-deps.sh [--why PACKAGE] [--runtime | --packages FILE] [BUILD_DIR] | --programs" >&2
    exit 64
}
programs_only="" why="" packages_file="" build="" only_runtime=""
while (($#)); do
    case "$1" in
    --programs) programs_only=1 ;;
    --runtime) only_runtime=1 ;;
    --why) why=${2:-}; [[ -n "$why" ]] || usage; shift ;;
    --packages) [[ -f "${2:-}" ]] || usage; packages_file=$(realpath "$2"); shift ;;
    -*) usage ;;
    *) [[ -z "$build" ]] || usage; build=$(realpath -m "$1") ;;
    esac
    shift
done
cd "$(dirname "$0")/.."
source_dir=$PWD
build=${build:-$source_dir/build/ci}

# Every program that the scripts, the CMake files and the tests start, by name (looked up on the
# PATH) or by absolute path. tests/deps/undeclared_programs.py fails when one is missing here.
programs=(
    # the build, the package, the checks
    bash cmake ctest cpack ninja ccache c++ cc g++ gcc clang clang++ pkg-config git clang-format lintian
    dpkg-deb dpkg-query dpkg-architecture dpkg apt-get apt-cache gzip date env nproc realpath
    # session plumbing
    Xvfb openbox trayer xprop xwininfo dbus-daemon dbus-send gnome-keyring-daemon pulseaudio pactl pacat paplay parec
    /usr/libexec/at-spi-bus-launcher setpriv busctl kwin_wayland sway swaymsg wtype
    /usr/libexec/xdg-permission-store /usr/libexec/xdg-desktop-portal
    /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
    # what the tests drive or look at
    xdotool setxkbmap xclip xmessage wl-copy wl-paste grim espeak-ng sox ffmpeg openssl secret-tool python3 zenity wish
    xfce4-terminal dunst dunstctl desktop-file-validate appstreamcli
    # common tools in the scripts
    awk sed grep mktemp mkdir cp rm mv cat head tail tr od cmp wc sort seq sleep basename dirname readlink id
    chmod chown ls find xargs tee cut touch stat timeout kill
)

if [[ -n "$programs_only" ]]; then
    printf '%s\n' "${programs[@]}"
    exit 0
fi
if [[ -z "$why" && ! -f "$build/build.ninja" ]]; then
    echo "check-deps: nothing to read in $build (no build.ninja); configure first (cmake --preset ci)" >&2
    exit 2
fi
command -v ninja >/dev/null || {
    echo "check-deps: ninja is missing: install the Debian package ninja-build" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- what install-deps.sh installs, and what that pulls in -----------------------------------
if [[ -n "$packages_file" ]]; then
    tr -s ' \t' '\n\n' <"$packages_file" | grep -v '^$' >"$work/listed" || true
elif [[ -n "$only_runtime" ]]; then
    scripts/install-deps.sh --runtime --list >"$work/listed"
else
    scripts/install-deps.sh --list >"$work/listed"
fi
dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Essential} ${Priority}\n' |
    awk '$1 == "ii" && ($3 == "yes" || $4 == "required") { print $2 }' >"$work/base"
echo apt >>"$work/base"
sort -u "$work/listed" "$work/base" >"$work/seed"
# apt-cache follows every alternative and provider; the closure below takes what apt would.
xargs apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
    --no-enhances <"$work/seed" >"$work/depends" 2>"$work/depends.err" || {
    cat "$work/depends.err" >&2
    exit 1
}
awk -f - "$work/seed" "$work/depends" >"$work/closure" <<'AWK'
# One dependency group (alternatives a | b | c) of a package; an alternative is a real package,
# or a virtual one (<name>) with the packages that provide it.
function strip(name) { sub(/:(any|native|amd64|i386|all)$/, "", name); return name }
function add(name, from) {
    if (!(name in in_closure)) { in_closure[name] = 1; parent[name] = from; queue[++tail] = name }
}
function satisfied(g,   i, a, p) {
    for (i = 1; i <= alts[g]; i++) {
        a = alt[g, i]
        if (virtual[g, i]) {
            for (p = 1; p <= providers[g, i]; p++)
                if (provider[g, i, p] in in_closure) return 1
        } else if (a in in_closure) return 1
    }
    return 0
}
# Apt takes the first alternative that it can install; a virtual one with several providers has
# no obvious pick, so only a provider that is in the closure already satisfies it.
function choose(g,   i) {
    for (i = 1; i <= alts[g]; i++) {
        if (!virtual[g, i]) { add(alt[g, i], owner[g]); return }
        if (providers[g, i] == 1) { add(provider[g, i, 1], owner[g]); return }
    }
}
FNR == NR { add(strip($1), ""); next }
/^[^ ]/ { package = strip($1); next }
/^ [ |](Depends|PreDepends): / {
    name = $2
    if (!continues) { groups++; owner[groups] = package; alts[groups] = 0 }
    continues = ($0 ~ /^ \|/)
    n = ++alts[groups]
    virtual[groups, n] = (name ~ /^</)
    gsub(/[<>]/, "", name)
    alt[groups, n] = strip(name)
    providers[groups, n] = 0
    next
}
/^    / { if (groups && virtual[groups, n]) provider[groups, n, ++providers[groups, n]] = strip($1); next }
{ continues = 0 }
END {
    for (g = 1; g <= groups; g++) of[owner[g]] = of[owner[g]] " " g
    head = 1
    do {
        while (head <= tail) {
            p = queue[head++]
            k = split(of[p], gs, " ")
            for (j = 1; j <= k; j++) {
                g = gs[j]
                if (alts[g] == 1 && !virtual[g, 1]) add(alt[g, 1], p)
                else pending[g] = 1
            }
        }
        picked = 0
        for (g in pending) if (satisfied(g)) delete pending[g]
        for (g = 1; g <= groups && !picked; g++) {
            if (!(g in pending)) continue
            delete pending[g]
            before = tail
            choose(g)
            picked = (tail > before)
        }
    } while (head <= tail)
    for (p in in_closure) print p "\t" parent[p]
}
AWK
cut -f 1 "$work/closure" >"$work/covered"
if [[ -n "$why" ]]; then
    awk -F '\t' -v p="$why" 'FNR == NR { listed[$1] = 1; next } { parent[$1] = $2; known[$1] = 1 }
        END {
            if (!(p in known)) { print p ": not installed by scripts/install-deps.sh"; exit 1 }
            chain = p
            while (parent[p] != "") { p = parent[p]; chain = chain " <- " p }
            print chain ((p in listed) ? " (listed in scripts/install-deps.sh)" : " (base system)")
        }' "$work/listed" "$work/closure"
    exit
fi

# --- what the build reads from outside the tree ------------------------------------------------
{
    ninja -C "$build" -t inputs 2>/dev/null | sed 's/^/build\t/'
    ninja -C "$build" -t inputs build.ninja 2>/dev/null | sed 's/^/configure\t/'
    [[ -f "$build/.ninja_deps" ]] && ninja -C "$build" -t deps 2>/dev/null | sed -n 's/^    /header\t/p'
    sed -nE '/^CMAKE_INSTALL_/d; s/^[A-Za-z0-9_.+-]+:(FILEPATH|PATH)=(\/.*)$/cache\t\2/p' "$build/CMakeCache.txt" |
        tr ';' '\n' | sed -E '/^(cache\t)?\//!d; /^\//s/^/cache\t/'
} | awk -F '\t' -v build="$build" -v src="$source_dir" '
    function normal(path,   n, parts, out, i, k) {
        if (path !~ /^\//) path = build "/" path
        n = split(path, parts, "/"); k = 0
        for (i = 1; i <= n; i++) {
            if (parts[i] == "" || parts[i] == ".") continue
            if (parts[i] == "..") { if (k) k--; continue }
            out[++k] = parts[i]
        }
        path = ""
        for (i = 1; i <= k; i++) path = path "/" out[i]
        return path == "" ? "/" : path
    }
    {
        path = normal($2)
        if (index(path "/", src "/") == 1 || index(path "/", build "/") == 1 || path ~ /NOTFOUND$/) next
        if (!(path in kinds)) { kinds[path] = $1; order[++n] = path }
        else if (index(", " kinds[path] ", ", ", " $1 ", ") == 0) kinds[path] = kinds[path] ", " $1
    }
    END { for (i = 1; i <= n; i++) print kinds[order[i]] "\t" order[i] }' >"$work/read"

# The table's programs, looked up on the PATH of a fresh Debian: what this machine's PATH finds
# first (a virtualenv, a shim, /opt) is not what a new user will run.
debian_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
missing_programs=()
[[ -z "$only_runtime" ]] || programs=()
for program in "${programs[@]}"; do
    if [[ "$program" == /* ]]; then
        path=$program
        [[ -x "$path" ]] || path=""
    else
        path=$(PATH=$debian_path type -P "$program" || true)
        here=$(type -P "$program" || true)
        if [[ -n "$path" && -n "$here" && "$here" != "$path" ]]; then
            echo "check-deps: note: $program is $here on this PATH, $path on Debian's" >&2
        fi
    fi
    if [[ -z "$path" ]]; then
        missing_programs+=("$program")
    else
        printf 'program %s\t%s\n' "$program" "$path" >>"$work/read"
    fi
done

# A symlink counts with the file it leads to, and needs an owner itself unless it is an
# alternative (/usr/bin/c++ -> /etc/alternatives/c++ -> ..., made by the owning package's
# scripts); /usr-merged paths are looked up under both names.
while IFS=$'\t' read -r what path; do
    if [[ -L "$path" ]]; then
        link=$(readlink "$path")
        [[ "$link" == /etc/alternatives/* || "$path" == /etc/alternatives/* ]] || printf '%s\t%s\n' "$what" "$path"
        target=$(readlink -f "$path")
        [[ "$target" == "$path" ]] || printf '%s\t%s\n' "$what, through $path" "$target"
    else
        printf '%s\t%s\n' "$what" "$path"
    fi
done <"$work/read" >"$work/wanted"

# Who owns what, from dpkg's file lists (one read of all of them is faster than dpkg -S).
awk -F '\t' -v closure="$work/covered" '
    BEGIN {
        while ((getline line < closure) > 0) covered[line] = 1
        cmd = "ls /var/lib/dpkg/info/*.list"
        while ((cmd | getline list) > 0) lists[++n] = list
        close(cmd)
        for (i = 1; i <= n; i++) {
            package = lists[i]
            sub(/.*\//, "", package); sub(/\.list$/, "", package); sub(/:.*/, "", package)
            while ((getline line < lists[i]) > 0) owners[line] = owners[line] ? owners[line] ", " package : package
            close(lists[i])
        }
        # A diverted file belongs to the package that diverted it.
        while ((getline from < "/var/lib/dpkg/diversions") > 0) {
            getline to < "/var/lib/dpkg/diversions"; getline by < "/var/lib/dpkg/diversions"
            if (by != ":") owners[from] = by
        }
    }
    function alias(path) {
        if (path ~ /^\/usr\/(lib|lib32|lib64|libx32|bin|sbin)\//) return substr(path, 5)
        if (path ~ /^\/(lib|lib32|lib64|libx32|bin|sbin)\//) return "/usr" path
        return ""
    }
    {
        path = $2; who = owners[path]
        if (who == "" && alias(path) != "") who = owners[alias(path)]
        if (who == "") { print "unowned\t" $1 "\t" path; next }
        n = split(who, names, ", ")
        for (i = 1; i <= n; i++) if (names[i] in covered) next
        print "uncovered\t" $1 "\t" path "\t" who
    }' "$work/wanted" >"$work/report"

# A file that no package owns (made by hand, by pip, or missing) cannot be relied on either.
status=0
if [[ -s "$work/report" || ${#missing_programs[@]} -gt 0 ]]; then
    status=1
    echo "check-deps: not installed by scripts/install-deps.sh (directly or through Depends):" >&2
    sort -t $'\t' -k4,4 -k2,2 -k3,3 "$work/report" | awk -F '\t' '
        $1 == "uncovered" { printf "  %s: %s (%s)\n", $4, $3, $2 }
        $1 == "unowned" { printf "  no package: %s (%s)\n", $3, $2 }' >&2
    for program in "${missing_programs[@]}"; do
        echo "  not on this machine: program $program (install it and add its package to scripts/install-deps.sh)" >&2
    done
    packages=$(awk -F '\t' '$1 == "uncovered" { n = split($4, p, ", "); for (i = 1; i <= n; i++) print p[i] }' \
        "$work/report" | sort -u | tr '\n' ' ')
    [[ -z "$packages" ]] || echo "check-deps: add to scripts/install-deps.sh: $packages" >&2
else
    echo "check-deps: $(wc -l <"$work/wanted") files and programs, all from $(wc -l <"$work/listed") listed packages and what they depend on"
fi
exit "$status"
