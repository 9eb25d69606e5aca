#pragma once

#include <cstddef>
#include <cstdint>

#include <QStringList>

class OptionList;
class QKeySequence;
class QPainter;
class QString;
class Settings;
struct jpeg_common_struct;

// Small helpers shared across the program: colour models, the median of 16-bit samples, the
// painter's zoom, byte-order swaps, libjpeg's error exit and the held modifier keys.

// --- Colour models -----------------------------------------------------------------------------
// Hue is in degrees, 0 <= h < 360, saturation in 0..1. HSV's value has the unit of the RGB input
// (any scale); the HSL functions work on the unit range. When several channels share the maximum,
// red wins over green and green over blue; greys and black have hue 0 and saturation 0.

// All three outputs are required.
void RGBtoHSV(double r, double g, double b, double *h, double *s, double *v);
// All three outputs are required. Hue is periodic: any finite hue is brought into 0..360 first,
// so 360 is red again and -60 is magenta; a hue that is not finite counts as 0.
void HSVtoRGB(double *r, double *g, double *b, double h, double s, double v);
// Each output may be null and is then skipped.
void RGBtoHSL(double r, double g, double b, double *h, double *s, double *l);
// Each output may be null and is then skipped. Hue is periodic as for HSVtoRGB.
void HSLtoRGB(double *r, double *g, double *b, double h, double s, double l);

// --- Numbers ------------------------------------------------------------------------------------
// The median of n samples: the value that would stand at index (n - 1) / 2 once sorted, so the
// lower middle value for an even n. The samples are reordered in place (quickselect with a
// median-of-three pivot, linear on average). n = 1 leaves the array untouched; n < 1 gives 0
// without reading the array.
std::uint16_t quick_select(std::uint16_t *arr, std::ptrdiff_t n);

// The scale of the painter's world transform: the length of the unit line from (0, 0) to (0, 1)
// once mapped, that is device pixels per item unit. Pen widths divided by it keep their size on
// screen at any zoom.
double painterZoom(const QPainter &painter);

// Reverse the bytes of each of count words in place; count <= 0 changes nothing. A null array is
// a broken invariant and asserts.
void swapEndianArray16(std::uint16_t *pData, std::ptrdiff_t count);
void swapEndianArray32(std::uint32_t *pData, std::ptrdiff_t count);
void swapEndianArray64(std::uint64_t *pData, std::ptrdiff_t count);

// --- libjpeg ------------------------------------------------------------------------------------
// libjpeg's error exit for codecs whose error manager is a my_error_mgr (JpegErrorManager.h): it
// prints nothing and longjmps, with the value 1, to the record's setjmp_buffer.
[[noreturn]] void my_error_exit(jpeg_common_struct *cinfo);

// --- Keyboard -----------------------------------------------------------------------------------
// The modifier keys held at the moment of the call, read from the window system rather than from
// an event. Without a GUI application object they report false.
bool shiftKeyPressed();
bool altKeyPressed();
bool controlKeyPressed();

// --- Keyword lists --------------------------------------------------------------------------------
// A keyword list is keywords joined by ",", each keyword its levels joined by ";". The list
// comes back with white space collapsed and trimmed around every keyword and level, "; " read
// as ";", and empty keywords and levels dropped: a keyword of blanks or of ";" alone is no
// keyword ("Alps,,Snow" and "Alps, ;,Snow" give "Alps,Snow"), and a text without any keyword
// comes back empty.
QString trimKeywordList(const QString &keywords);

// The entries of a bulk change of a list option (the keywords, the supplemental categories):
// "-" and an entry removes it, "--" clears the list, and any other text adds itself, except that
// ";+" and an entry adds that entry and ";-" and an entry removes it, whatever it begins with. A
// list entry never begins with ";" (trimKeywordList drops an empty first level), so an entry
// written with listAddition or listRemoval is never read as another instruction: a keyword named
// "-20 °C" is added under its name, where it removed "20 °C" before, and the keyword
// named "-" is removed alone, where "--" emptied the list. Both keep the older forms wherever
// they read the same ("-x" removes x), in which catalogs store the settings history.
enum class ListEntryKind { Addition, Removal, Clear };
ListEntryKind listEntryKind(const QString &text, QString *entry = nullptr);
// The text that adds the entry, and the one that removes it.
QString listAddition(const QString &entry);
QString listRemoval(const QString &entry);

// --- Files of other forms (LegacyReaders.cpp) ------------------------------------------------------
// None of them throws; problems are reported through the result and a debug line.
namespace marlet {

// Reads a ".mib" sidecar of the earlier product generation: its rating (0 to 5), pick flag and
// IPTC fields go into the option list (group 0, marked present); entries it does not know, and
// fields written as "\0", are skipped. False for a null list and for a file that is missing, too
// large or cannot be opened, which leave the list untouched; true otherwise.
bool loadMibFile(QString path, OptionList *options);

// Reads a settings file: an XMP packet whose top-level "settings" struct holds the settings in
// the form of Settings::exportXMP. True only when the file was read and parsed and the settings
// were imported; the settings may be partly filled when the import fails.
bool loadSettings(QString path, Settings *settings);

} // namespace marlet

// Reads an old ".work" queue file (UTF-8): the first line is the queue's name, the second its hot
// key, every further line a path (empty lines included), appended to files. False, with the
// outputs untouched, when the file cannot be opened.
bool readM4WorkQueue(QString path, QStringList &files, QString &name, QKeySequence &hotKey);

// Splits a command string into arguments at white space outside double quotes; two quotes in a
// row are an empty pair, three stand for one literal quote. The splitting of QProcess.
QStringList parseCombinedArgString(const QString &command);
