/*
 * Returns build strings from macros, which the build must define when compiling this source.
 */
#include "engine/app/Version.h"

namespace Ombrix {

const char* getGitCommit() {
    return OMBRIX_GIT_COMMIT;
}

const char* getGitBranch() {
    return OMBRIX_GIT_BRANCH;
}

const char* getUpdateServer() {
    return OMBRIX_UPDATE_SERVER;
}

const char* getDownloadPage() {
    return OMBRIX_DOWNLOAD_PAGE;
}

}  // namespace Ombrix
