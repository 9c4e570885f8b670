// A folder of a test's own under the system's temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <random>
#else
#include <stdlib.h>
#endif

namespace testsupport {

// Makes a new folder named prefix and six random characters in the system's
// temporary folder and returns its path, with '/' between its elements; empty
// when none could be made.
inline std::string makeTempFolder(const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    if (ec)
        return {};
#ifdef _WIN32
    // mingw-w64 has no mkdtemp.
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i)
            name += kLetters[random() % (sizeof kLetters - 1)];
        const fs::path folder = temp / name;
        if (fs::create_directory(folder, ec))
            return folder.generic_string();
    }
    return {};
#else
    std::string pattern = (temp / (prefix + "XXXXXX")).string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
#endif
}

}  // namespace testsupport
