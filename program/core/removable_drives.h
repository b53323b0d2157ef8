// The removable drives of this computer: mounted volumes whose block device
// is flagged removable. Windows ask the current provider, which tests and
// the device code can replace.
#pragma once

#include <QString>
#include <vector>

// A removable drive: its root folder and volume label (upper case, may be empty).
struct TDrive {
  QString Root;
  QString Label;
};

class IDriveProvider {
 public:
  virtual ~IDriveProvider() = default;
  virtual std::vector<TDrive> RemovableDrives() const = 0;
};

// The mounted volumes whose block device is flagged removable.
class TSystemDriveProvider final : public IDriveProvider {
 public:
  std::vector<TDrive> RemovableDrives() const override;
};

// The provider the windows ask (the system's unless replaced); Set returns the previous one.
IDriveProvider& DriveProvider();
IDriveProvider* SetDriveProvider(IDriveProvider* provider);
