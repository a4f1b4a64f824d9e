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

bool LockerProcesses::same_display(const std::string& a, const std::string& b) {
    // host:number.screen; no host, "unix" and "localhost" are this machine.
    const auto normal = [](const std::string& name) {
        const std::string::size_type colon = name.rfind(':');
        if (colon == std::string::npos) return name;
        std::string host = name.substr(0, colon);
        if (host == "unix" || host == "localhost") host.clear();
        std::string number = name.substr(colon + 1);
        number = number.substr(0, number.find('.'));
        return host + ":" + number;
    };
    return normal(a) == normal(b);
}

bool LockerProcesses::on_display(const std::string& pid_dir, const std::string& display) {
    if (display.empty()) return true;
    std::ifstream environ_file(pid_dir + "/environ", std::ios::binary);
    std::string entry;
    while (std::getline(environ_file, entry, '\0')) {
        if (entry.rfind("DISPLAY=", 0) == 0) return same_display(entry.substr(8), display);
    }
    // Started without DISPLAY (a -display option, say): it may well be ours.
    return true;
}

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

std::optional<pid_t> LockerProcesses::find(const std::string& display) const {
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
        if (on_list(pid_dir) && on_display(pid_dir, display)) {
            found = static_cast<pid_t>(std::stol(name));
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace platform
