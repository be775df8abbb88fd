#include "unprivileged_user.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

bool BecomeUnprivilegedUser(const std::string& directory)
{
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    if (chown(directory.c_str(), uid, gid) != 0) return false;
    // Groups first: once the user is gone, so is the right to change them.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) return false;
    return geteuid() == uid && setuid(0) != 0;  // and root cannot be had back
}
