#pragma once

class CSlideshowSettings;
class QString;

// "slideshow.xmp": the slideshow settings as one XMP packet under the namespace
// "SlideshowSettings" (prefix "Slideshow"), every stored property of the settings object one
// property of it, written as UTF-8 text followed by one zero byte. The controller's saveSettings
// and loadSettings are these with the controller's own object. GUI thread.
namespace slideshowfile {

// Replaces the file by a complete, synced copy; a failed save keeps the old file. A field list of
// one entry is written as an array of one item, as longer lists are, so that it reads back.
bool save(CSlideshowSettings &settings, const QString &path);
// Applies every property the file holds. False when the file is missing, empty, unreadable as a
// packet, or lacks or has an unusable value for any property; what it did hold is applied.
bool load(CSlideshowSettings &settings, const QString &path);

} // namespace slideshowfile
