/*
 * Defines the destructors, the gallery defaults and the debug dumps of the output settings types.
 * The dump of a file, copy or EXIF output first prints the common settings through the
 * OutputFormat operator, then adds lines of its own, so a field added to the common part shows up
 * in all of them. OutputList owns the objects its pointers refer to and deletes them when it goes.
 */
#include "OutputFormat.h"

#include <QDebug>

OutputFormat::~OutputFormat() = default;

FileOutputFormat::~FileOutputFormat() = default;

GalleryOutputFormat::GalleryOutputFormat()
{
    // Assigned in the body, these replace whatever the members were constructed with. The
    // profile's name and path describe one profile, so change them together.
    m_newScaleMode = 1;
    m_outputProfileName = MString("sRGB");
    m_outputProfilePath = MString("srgb.icm");
}

GalleryOutputFormat::~GalleryOutputFormat() = default;

CopyOutputFormat::~CopyOutputFormat() = default;

ExifOutputFormat::~ExifOutputFormat() = default;

OutputList::~OutputList()
{
    // Each pointer leaves the list before its object is deleted, so the list never holds a
    // dangling one; an empty list skips the loop.
    while (!isEmpty())
        delete takeFirst();
}

QDebug operator<<(QDebug debug, const OutputFormat &output)
{
    // Puts the caller's spacing and quoting back on return; nospace is what makes 800 by 600 print
    // as "800x600".
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "Enabled " << output.m_enabled << "\n"
          << "Rename " << output.m_rename.qstring() << "\n"
          << "SubDir " << output.m_subDir.qstring() << "\n"
          << "Size " << output.m_size.width() << "x" << output.m_size.height() << "\n"
          << "Scale Mode " << output.m_scaleMode << "\n"
          << "New Scale Mode " << output.m_newScaleMode << "\n"
          << "File Format " << output.m_fileFormat << "\n"
          << "Quality " << output.m_quality << "\n"
          << "Dpi " << output.m_tiffDpi << "\n"
          << "Save Profile " << output.m_saveProfile << "\n"
          << "Dont Enlarge " << output.m_dontEnlarge << "\n"
          << "Allow Overwrite " << output.m_allowOverwrite << "\n"
          << "Mip Quality " << output.m_mipQuality << "\n"
          << "Ask For Job " << output.m_askForJob << "\n";
    return debug;
}

QDebug operator<<(QDebug debug, const FileOutputFormat &output)
{
    // Without the cast this call would pick this same overload and recurse without end.
    debug << static_cast<const OutputFormat &>(output);
    // The common part has already restored the caller's formatting, so it is saved and set again
    // here.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "Open External " << output.m_openExternal << "\n"
          << "Viewer " << output.m_viewer.qstring() << " " << output.m_viewerArgs.qstring() << "\n"
          << "Presets " << output.m_presets.join(u',') << "\n"
          << "Output Profile " << output.m_outputProfileName.qstring() << " " << output.m_outputProfilePath.qstring()
          << "\n"
          << "Sharpen " << output.m_outputSharpOn << " " << output.m_outputSharpenAmt << " "
          << output.m_outputSharpRad << " " << output.m_outputSharpThresh << "\n"
          << "Embed " << output.m_embedProfile << output.m_embedExif << output.m_embedXMP << output.m_embedIPTC
          << output.m_embedCopyright << "\n";
    return debug;
}

QDebug operator<<(QDebug debug, const CopyOutputFormat &output)
{
    debug << static_cast<const OutputFormat &>(output);
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "Remove Original " << output.m_removeOriginal << "\n"
          << "Import After Copy " << output.m_importAfterCopy << "\n"
          << "Prompt For Library " << output.m_promptForLibrary << "\n"
          << "Presets " << output.m_presets.join(u',') << "\n";
    return debug;
}

QDebug operator<<(QDebug debug, const ExifOutputFormat &output)
{
    debug << static_cast<const OutputFormat &>(output);
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    debug << "Headers " << output.m_headers << "\n"
          << "Exif Format " << output.m_exifFormat << "\n";
    return debug;
}
