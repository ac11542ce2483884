#pragma once

namespace Ombrix {

constexpr char kOrganizationName[] = "Velka";
constexpr char kApplicationName[] = "Ombrix";
constexpr char kProjectFileExtension[] = "oxp";

constexpr int kVersionMajor = 2;
constexpr int kVersionMinor = 3;
constexpr int kVersionRevision = 14;
constexpr char kVersionString[] = "2.3.14";
constexpr char kDevelopmentStatus[] = "Release";
constexpr int kBuildNumber = 0;

/// One number that orders versions: 2.3.14 is 20314.
constexpr long long encodeVersion(int major, int minor, int revision) {
    return major * 10000LL + minor * 100LL + revision;
}
constexpr int kVersionEncoded = encodeVersion(kVersionMajor, kVersionMinor, kVersionRevision);

/// The source revision and branch that this program was built from.
const char* getGitCommit();
const char* getGitBranch();

/// Where new versions are published; each is empty unless the build sets it.
const char* getUpdateServer();
const char* getDownloadPage();

}  // namespace Ombrix
