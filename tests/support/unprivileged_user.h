// Dropping root for the cases that need file permissions to bind: root reads
// whatever the permissions say, and the tests and CI run as root.
#pragma once

#include <string>

// Makes the calling process an unprivileged user ("nobody") for good when it
// runs as root, after handing `directory` to that user so it can work there.
// Does nothing for a process that is not root. False when it cannot.
// Meant for a child process: the parent keeps its own identity.
bool BecomeUnprivilegedUser(const std::string& directory);
