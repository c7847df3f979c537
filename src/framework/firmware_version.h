#pragma once
// A device's firmware version and the one comparison every message about it uses: the update
// reminders, the update's confirmation, the status label and the settings file's check. Main
// version first, then the release letter, then the revision, each as a number.

#include <QString>

namespace w5 {

struct TFirmwareVersion {
    // Unknown parts (-1, or 0 for the letter) are left out of a comparison: the program knows
    // only the main version and release it supports, the adapter's only its release.
    int Major = -1;
    int Minor = -1;
    char Release = 0; // upper case
    int Revision = -1;

    // From the identity's bytes: main version (high nibble major, low nibble minor), release
    // letter (0: none), revision.
    static TFirmwareVersion FromBytes(int MainVersion, int Release, int Revision);
    // From a text as the program shows or saves it: "2.1E", "2.1E r9", "2.1e", "E"; what cannot
    // be read stays unknown.
    static TFirmwareVersion Parse(const QString& Text);
};

// Below zero when A is older than B, zero when the same as far as both know, above zero when newer.
int CompareFirmwareVersions(const TFirmwareVersion& A, const TFirmwareVersion& B);

} // namespace w5
