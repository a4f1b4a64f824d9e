#include "platform/linux/x11/locker_processes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

std::string base_name(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<std::string> LockerProcesses::known_lockers() {
    return {"i3lock", "xsecurelock", "slock", "xtrlock", "xscreensaver"};
}

LockerProcesses::LockerProcesses(std::vector<std::string> names, std::string proc_root, uid_t uid)
    : names_(std::move(names)), proc_root_(std::move(proc_root)), uid_(uid) {}

bool LockerProcesses::on_list(const std::string& pid_dir) const {
    // The kernel's name is cut at 15 characters; argv[0] is whole, but the
    // program may change it. Either naming a locker counts.
    std::ifstream comm_file(pid_dir + "/comm");
    std::string comm;
    std::getline(comm_file, comm);
    std::ifstream cmdline_file(pid_dir + "/cmdline", std::ios::binary);
    std::string argv0;
    std::getline(cmdline_file, argv0, '\0');
    const std::string program = base_name(argv0);
    return std::any_of(names_.begin(), names_.end(), [&](const std::string& name) {
        return name == program || (!comm.empty() && name.substr(0, 15) == comm);
    });
}

std::optional<pid_t> LockerProcesses::find() const {
    if (names_.empty()) return std::nullopt;
    DIR* dir = opendir(proc_root_.c_str());
    if (dir == nullptr) return std::nullopt;
    std::optional<pid_t> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) != 0; }))
            continue;
        const std::string pid_dir = proc_root_ + "/" + name;
        struct stat info {};
        if (stat(pid_dir.c_str(), &info) != 0 || info.st_uid != uid_) continue;
        if (on_list(pid_dir)) {
            found = static_cast<pid_t>(std::stol(name));
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace platform
