// Draws the instruments' texture pictures into an asset folder:
//   gen_pictures <asset folder> [file ...]
// writes every picture, or only the named files (e.g. "ias_dial.jpg").

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "assets/generator/jpeg_writer.h"
#include "assets/generator/pictures.h"

namespace {

// Ties an output file name to the function that draws it. The name serves twice: it is matched
// against the command line and appended to the asset folder.
struct Picture {
    const char* file;
    QImage (*draw)();
};

const Picture kPictures[] = {
    {"clock_dial.jpg", drawClockDial},
    {"ias_dial.jpg", drawAirspeedDial},
    {"vsi_dial.jpg", drawVsiDial},
    {"alt_dial.jpg", drawAltimeterDial},
    {"alt_numeros.jpg", drawAltimeterDigits},
    {"alt_veintenas.jpg", drawAltimeterTwenties},
    {"alt_decenasmil.jpg", drawAltimeterTenThousands},
    {"ehsi_rose.jpg", drawEhsiRose},
    {"rmi_fondo.jpg", drawRmiGraduation},
    {"rmi_numeros.jpg", drawRmiNumbers},
    {"eadi.jpg", drawEadiAttitude},
};

// With argc == 2 only the folder was given, so every picture is wanted. Otherwise the names start
// at argv[2] and must match exactly, including case and extension.
bool wanted(const char* file, int argc, char** argv)
{
    if (argc == 2)
        return true;
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], file) == 0)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <asset folder> [file ...]\n", argv[0]);
        return 2;
    }
    // Checks all names before anything is drawn, so one misspelt name ends the run with status 2
    // and no file written.
    for (int i = 2; i < argc; ++i) {
        bool known = false;
        for (const Picture& picture : kPictures)
            known = known || std::strcmp(argv[i], picture.file) == 0;
        if (!known) {
            std::fprintf(stderr, "%s: no picture named %s\n", argv[0], argv[i]);
            return 2;
        }
    }
    // Draws without a display unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built after the platform variable is set, because the constructor reads it, and before any
    // drawing, because Qt's fonts need the application object.
    QGuiApplication app(argc, argv);
    const std::string dir = argv[1];
    // The first exception stops the run with status 1; pictures saved before it stay in the
    // folder.
    try {
        for (const Picture& picture : kPictures)
            if (wanted(picture.file, argc, argv))
                saveJpeg(picture.draw(), dir + "/" + picture.file, 90);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
