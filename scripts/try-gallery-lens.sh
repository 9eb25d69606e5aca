#!/bin/bash
# A web gallery and JPEG files of four corpus pictures through Save As in the running program,
# under Xvfb on a fresh home: the CR2 and a Canon JPEG, whose EXIF name their lenses, a Nikon JPEG
# that names none, and the lossy DNG, which its reader refuses. The home's Save As queue is given a
# gallery output and a JPEG output with a fixed destination; Ctrl+S and OK run it. The gallery's
# lens rows are printed beside exiftool's lens of each file, and the batch's message with the
# refused item's reason is screenshot. Screenshots go to build/screenshots.
# Usage: scripts/try-gallery-lens.sh [build folder]
set -eu
TRY_BUILD=${1:-build}
. "$(dirname "$0")/try-home.sh" 161
images=${LUMORA_TEST_IMAGES:-$(cd "$BUILD/../.." && pwd)/shared/testimages}
mkdir -p "$T/out" "$T/pictures"
cp "$images/raw/Canon_EOS_30D_IMG_5952.CR2" "$T/pictures/a_raw.CR2"
cp "$images/jpeg/camera/Canon_EOS_RP__MG_0635.JPG" "$T/pictures/b_canon.jpg"
cp "$images/jpeg/camera/Nikon_D90_DSC_0011.JPG" "$T/pictures/c_nikon.jpg"
cp "$images/raw/ACR_lossy_Canon_EOS_6D.dng" "$T/pictures/d_lossy.dng"
# A first start installs the shipped files; the home's Save As queue written after it is the
# user's own, which later starts keep.
try_display
"$BUILD/LumoraPro" >"$T/first.log" 2>&1 &
PROGRAM=$!
sleep "${TRY_WAIT:-20}"
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
# The shipped Save As queue, its destination fixed and a gallery output before its JPEG output.
{
    sed -e "s|^dstdir=.*|dstdir=$T/out|" -e 's|^dstdirmode=.*|dstdirmode=fixed|' \
        -e '/^\[output1\]/,$d' "$BUILD/../supportfiles/defaults/SaveAs.batch"
    printf '[output1]\ntype=gallery\nenabled=true\nrename=[vname]\nsubdir=gallery\nwidth1=800\nheight1=600\n'
    printf 'fileformat=jpeg\nquality=85\nallowoverwrite=true\nthumbWidth=150\nthumbHeight=150\npreviewWidth=400\n'
    printf 'previewHeight=300\ngallerystyle=columns\ngalleryOutputMetaData=true\ngalleryMetaDataSet=Default\n'
    printf 'galleryTitle=Day\ngalleryHeading=Day\nshowThumbNames=true\n\n[output2]\n'
    sed -n '/^\[output1\]/,$p' "$BUILD/../supportfiles/defaults/SaveAs.batch" | tail -n +2 | sed 's|^subdir=.*|subdir=files|'
} > "$T/user/SaveAs.batch"
"$BUILD/LumoraPro" "$T/pictures"/* >"$T/program.log" 2>&1 &
PROGRAM=$!
sleep "${TRY_WAIT:-20}"
WINDOW=$(xdotool search --onlyvisible --name '^Lumora Pro' | head -1)
xdotool windowfocus --sync "$WINDOW"
xdotool mousemove 293 205 click 1; sleep 1
xdotool key ctrl+a; sleep 1
xdotool key ctrl+s; sleep 3
import -window root "$SHOTS/try-gallery-lens-dialog.png"
DIALOG=$(xdotool search --onlyvisible --name '^Batch Output Settings' | head -1 || true)
echo "dialog window: ${DIALOG:-none}"
[ -n "$DIALOG" ] && { xdotool windowfocus --sync "$DIALOG"; xdotool key Return; }
for i in $(seq 1 120); do
    [ "$(ls "$T/out/files" 2>/dev/null | wc -l)" -ge 3 ] && [ "$(ls "$T/out/gallery/htmls" 2>/dev/null | wc -l)" -ge 3 ] && break
    sleep 1
done
sleep 5
import -window root "$SHOTS/try-gallery-lens-done.png"
# The completion box's Show Details... (positions of a 1600 x 1000 screen).
xdotool mousemove 954 458 click 1; sleep 2
import -window root "$SHOTS/try-gallery-lens-details.png"
echo "written:"; (cd "$T/out" && find . -type f | sort)
for page in "$T/out/gallery/htmls"/*.html; do
    echo "$(basename "$page"): $(grep -o '<td class="property">Lens</td><td class="property_value">[^<]*</td>' "$page" \
        | sed 's/<[^>]*>/ /g;s/  */ /g' || echo 'no lens row')"
done
for f in "$T/pictures"/*; do
    echo "exiftool $(basename "$f"): $(exiftool -s3 -ExifIFD:LensModel -Canon:LensModel "$f" | head -1)"
done
kill "$PROGRAM"; wait "$PROGRAM" 2>/dev/null || true; PROGRAM=
grep -i "lossy\|cannot be developed\|could not be made\|complete:" "$T/program.log" | tail -10
