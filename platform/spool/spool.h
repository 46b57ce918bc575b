#pragma once
// The print spooler, first slice: printers, drivers and the driver directory, and printer data.
// Everything is kept in the root's store, so separate processes see one spooler.
//
// Printer names compare without case. Printer data is a tree of keys ("Config",
// "Config\MediaTypes", ...) of named values with the same rules as the registry (names without
// case, type and bytes kept, 0-byte values valid, creation order kept, one transaction per write).
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/types.h"
#include "platform/store/registry.h"  // the REG_ value types printer data uses

namespace win {

enum : DWORD {
  SERVER_ACCESS_ADMINISTER = 0x00000001,
  PRINTER_ACCESS_ADMINISTER = 0x00000004,
  PRINTER_ACCESS_USE = 0x00000008,
  PRINTER_ACCESS_MANAGE_LIMITED = 0x00000040,
  PRINTER_ALL_ACCESS = 0x000F000C,
};

enum : DWORD {
  PRINTER_ATTRIBUTE_QUEUED = 0x00000001,
  PRINTER_ATTRIBUTE_DEFAULT = 0x00000004,
  PRINTER_ATTRIBUTE_SHARED = 0x00000008,
  PRINTER_ATTRIBUTE_NETWORK = 0x00000010,
  PRINTER_ATTRIBUTE_LOCAL = 0x00000040,
  PRINTER_ATTRIBUTE_WORK_OFFLINE = 0x00000400,
};

// pDatatype null or "RAW" (another gives ERROR_INVALID_DATATYPE); pDevMode is the default DEVMODE
// for jobs on this handle (its bytes, or null); DesiredAccess 0 means PRINTER_ACCESS_USE.
struct PRINTER_DEFAULTS {
  const char* pDatatype = nullptr;
  const void* pDevMode = nullptr;
  DWORD DesiredAccess = 0;
};

// The fields of printer information levels 1 and 2 that the system uses.
struct PrinterInfo {
  std::string printerName;
  std::string shareName;
  std::string portName;
  std::string driverName;
  std::string comment;
  std::string location;
  std::string printProcessor = "winprint";
  std::string datatype = "RAW";
  DWORD attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_QUEUED;
  DWORD status = 0;
  std::vector<BYTE> devMode;  // the printer's default DEVMODE, empty when none
};

struct DriverInfo {
  std::string name;
  std::string environment = "Windows x64";
  DWORD version = 3;               // the driver model version (3 for user-mode drivers)
  std::string driverPath;          // file names inside the driver directory's "3" folder
  std::string dataFile;
  std::string configFile;
  std::vector<std::string> dependentFiles;
  DWORDLONG driverVersion = 0;     // the file version, four 16-bit parts, high to low
  std::string manufacturer;
};

// Unknown printer: FALSE with ERROR_INVALID_PRINTER_NAME. Fault target: the printer name.
BOOL OpenPrinter(std::string_view printerName, HANDLE* printer, const PRINTER_DEFAULTS* defaults);
BOOL ClosePrinter(HANDLE printer);

// Needs PRINTER_ACCESS_ADMINISTER on the server: always granted here. The driver must be installed
// (ERROR_UNKNOWN_PRINTER_DRIVER); an existing name gives ERROR_PRINTER_ALREADY_EXISTS. Returns an
// open handle with PRINTER_ALL_ACCESS, or null.
HANDLE AddPrinter(const PrinterInfo& info);
// Removes the printer and all its data; the handle must have PRINTER_ACCESS_ADMINISTER.
BOOL DeletePrinter(HANDLE printer);
BOOL GetPrinter(HANDLE printer, PrinterInfo* info);
// Rewrites the fields of `info` except the name; needs PRINTER_ACCESS_ADMINISTER.
BOOL SetPrinter(HANDLE printer, const PrinterInfo& info);
// Names of all printers, in creation order.
BOOL EnumPrinters(std::vector<PrinterInfo>* printers);

// Installs or replaces a driver (by name, without case).
BOOL AddPrinterDriver(const DriverInfo& info);
BOOL GetPrinterDriver(HANDLE printer, DriverInfo* info);
BOOL DeletePrinterDriver(std::string_view driverName);
BOOL EnumPrinterDrivers(std::vector<DriverInfo>* drivers);
// "C:\Windows\System32\spool\drivers\x64"; drivers' files lie in its folder "3".
BOOL GetPrinterDriverDirectory(std::string* directory);

// Printer data. GetPrinterDataEx works on any open handle; writes and deletes need
// PRINTER_ACCESS_ADMINISTER (else ERROR_ACCESS_DENIED). An empty key name is ERROR_INVALID_PARAMETER.
// GetPrinterDataEx: a missing key or value gives ERROR_FILE_NOT_FOUND; when the value exists
// *type and *needed are always set, and a buffer smaller than the value gives ERROR_MORE_DATA (a
// 0-byte value with a 0-byte buffer gives 0). type, data and needed may be null where the
// size allows it.
DWORD GetPrinterDataEx(HANDLE printer, std::string_view keyName, std::string_view valueName, DWORD* type,
                       BYTE* data, DWORD size, DWORD* needed);
DWORD SetPrinterDataEx(HANDLE printer, std::string_view keyName, std::string_view valueName, DWORD type,
                       const BYTE* data, DWORD size);
// The key "PrinterDriverData", which the printer's monitor and GetPrinterData/SetPrinterData use.
DWORD GetPrinterData(HANDLE printer, std::string_view valueName, DWORD* type, BYTE* data, DWORD size,
                     DWORD* needed);
DWORD SetPrinterData(HANDLE printer, std::string_view valueName, DWORD type, const BYTE* data, DWORD size);

struct PrinterDataValue {
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};
// The values of one key in enumeration order; a missing key gives ERROR_FILE_NOT_FOUND.
DWORD EnumPrinterDataEx(HANDLE printer, std::string_view keyName, std::vector<PrinterDataValue>* values);
// The direct subkeys of a key ("" for the top level) in creation order.
DWORD EnumPrinterKey(HANDLE printer, std::string_view keyName, std::vector<std::string>* subkeys);
DWORD DeletePrinterDataEx(HANDLE printer, std::string_view keyName, std::string_view valueName);
// Deletes a key and everything below it.
DWORD DeletePrinterKey(HANDLE printer, std::string_view keyName);

}  // namespace win

namespace plat::spool {

// The access a handle was opened with (0 for an invalid handle); for tests.
win::DWORD handleAccess(win::HANDLE printer);

}  // namespace plat::spool
