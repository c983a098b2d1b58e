#!/usr/bin/env bash
# The resources and the form of Tirzel.exe, read back from the built file: a GUI-subsystem,
# statically linked program whose manifest requires administrator rights and declares
# Windows 10, whose version block says the project's version and Tirzel.exe, and whose icon
# group has seven 32-bit sizes from 16 to 256 pixels.
# Usage: check_resources.sh <Tirzel.exe> <windres> <objdump> <version: major.minor.patch>
set -u
exe=$1 windres=$2 objdump=$3 version=$4
IFS=. read -r major minor patch <<<"$version"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$objdump" -p "$exe" >"$scratch/headers" || { echo "objdump cannot read $exe"; exit 1; }
# windres reads the resource section of a PE image as COFF input and writes it back as .rc.
"$windres" -J coff -i "$exe" -O rc -o "$scratch/resources.rc" || { echo "windres cannot read $exe"; exit 1; }

status=0
expect() {  # expect <file> <description> <fixed string>
    if ! grep -qF -- "$3" "$scratch/$1"; then
        echo "missing: $2 ($3)"
        status=1
    fi
}
reject() {  # reject <file> <description> <extended regex>
    if grep -qiE -- "$3" "$scratch/$1"; then
        echo "unexpected: $2: $(grep -iE -- "$3" "$scratch/$1" | head -n 3)"
        status=1
    fi
}

expect headers "GUI subsystem" "(Windows GUI)"
reject headers "a DLL that -static should have linked in" 'DLL Name: (libstdc\+\+|libgcc|libwinpthread)'

expect resources.rc "manifest resource" '1 24 /* RT_MANIFEST */'
expect resources.rc "administrator rights" 'level=""requireAdministrator"" uiAccess=""false""'
expect resources.rc "Windows 10 and later" 'supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""'

expect resources.rc "version block" '1 VERSIONINFO'
expect resources.rc "binary file version" "FILEVERSION $major, $minor, $patch, 0"
expect resources.rc "file version text" "VALUE \"FileVersion\", \"$version\""
expect resources.rc "product version text" "VALUE \"ProductVersion\", \"$version\""
expect resources.rc "original file name" 'VALUE "OriginalFilename", "Tirzel.exe"'
expect resources.rc "internal name" 'VALUE "InternalName", "Tirzel.exe"'

expect resources.rc "icon group" '1 14 /* RT_GROUP_ICON */'
expect resources.rc "seven icon sizes" '0, 1, 7,	 /* Has 7 elements.  */'
# Width and height as octal escapes; 0 stands for 256.
for size in '\020\020:16' '\030\030:24' '\040\040:32' '\060\060:48' '\100\100:64' '\200\200:128' '\000\000:256'; do
    expect resources.rc "${size#*:} x ${size#*:} pixels, 32 bits" "\"${size%:*}\\000\\000\", 1, 32,"
done
icons=$(grep -c '/\* RT_ICON \*/' "$scratch/resources.rc")
if [[ $icons -ne 7 ]]; then
    echo "expected 7 icon images, found $icons"
    status=1
fi

[[ $status -eq 0 ]] && echo "ok: $exe"
exit $status
