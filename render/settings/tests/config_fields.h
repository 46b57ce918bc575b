#pragma once
// The settings of the record by name, so that tests can compare whole records and say which field
// differs.
#include <cstddef>
#include <cstring>
#include <string>

#include "render/settings/config.h"

namespace drvrender::testing {

struct FieldName {
  const char* name;
  std::size_t offset;
};

#define F(f) FieldName{#f, offsetof(Config, f)}
inline constexpr FieldName kSettingFields[] = {
    F(dwInterpoint),   F(dwInsertEmptyPage), F(dwEmbossMode),  F(dwInkMode),          F(dwCollate),
    F(dwPreview),      F(dwInvertColor),     F(dwPrintChessboardPattern), F(dwInverseLandscape),
    F(dwStandardText), F(dwTwoInOne),        F(dwOutputFace),  F(dwReduceSize),       F(dwNoWhiteSpaceMagnification),
    F(dwTonerSave),    F(dwCenterfoldLine),  F(iBrightness),   F(iContrast),          F(iDebugLevel),
    F(iDithering),     F(iMagnification),    F(iThinLineIntensity), F(iDotHeight),    F(iDotQuality),
    F(iInkQuality),    F(iMediaType),        F(iMediaSurface), F(iPaperSource),       F(iRenderMode),
    F(iOrientation),   F(iOutputVersion),    F(iColorPattern), F(iMinCustPForce),     F(iMaxCustPForce),
    F(iBindingEdge),   F(iSaturationThreshold), F(iEdgeDetectionThreshold), F(iOutputBin), F(iCopies),
};
#undef F

inline win::DWORD fieldValue(const Config& c, const FieldName& f) {
  win::DWORD v;
  std::memcpy(&v, reinterpret_cast<const char*>(&c) + f.offset, 4);
  return v;
}

// "" when every setting agrees, else "name: actual (expected)" for each that does not.
inline std::string settingDifferences(const Config& actual, const Config& expected) {
  std::string out;
  for (const FieldName& f : kSettingFields) {
    win::DWORD a = fieldValue(actual, f), e = fieldValue(expected, f);
    if (a != e) out += std::string(f.name) + ": " + std::to_string(a) + " (" + std::to_string(e) + ") ";
  }
  return out;
}

}  // namespace drvrender::testing
