#pragma once
// The PC's computer code: a stable 32-bit value per machine that the ECU records with every change
// of its settings. It comes from the root file system's UUID (fallback: /etc/machine-id), folded
// to 32 bits, rotated right by 3 bits and XORed with a fixed mask; 0 when nothing is available.

#include <QString>
#include <cstdint>
#include <optional>

namespace w5 {

// The 32-bit serial of a volume identifier: its hex digits ("-" ignored) taken 8 at a time and
// XORed together ("ABCD-1234" gives 0xABCD1234). Nothing for an empty text or one with other
// characters.
std::optional<uint32_t> VolumeSerialFromId(const QString& id);

// The rotation and mask that turn a volume serial into the computer code.
uint32_t ComputerCodeFromSerial(uint32_t serial);

// "%.4X-%.4X" of the upper and lower 16 bits.
QString ComputerCodeText(uint32_t code);

// The UUID of the file system that holds `path`, found among the links of `byUuidDir`; empty when
// none matches (an overlay or network root, a container without /dev/disk).
QString FileSystemUuid(const QString& path, const QString& byUuidDir = QStringLiteral("/dev/disk/by-uuid"));
// The label of the file system that holds `path`, in upper case; empty when it has none.
QString GetVolumeLabel(const QString& path, const QString& byLabelDir = QStringLiteral("/dev/disk/by-label"));

// The computer code of the file system holding `rootPath`, falling back to `machineIdFile`; 0 when
// neither gives an identifier.
uint32_t GetVolumeSerialNumber(const QString& rootPath,
                               const QString& byUuidDir = QStringLiteral("/dev/disk/by-uuid"),
                               const QString& machineIdFile = QStringLiteral("/etc/machine-id"));
QString GetVolumeSerialNumberStr(const QString& rootPath);
// The same for the root file system: the value sent to the devices.
uint32_t GetSystemVolumeSerialNumber();
QString GetSystemVolumeSerialNumberStr();

} // namespace w5
