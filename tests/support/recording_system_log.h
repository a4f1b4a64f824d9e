#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/system/system_log.h"

namespace testing_support {

// A system log that keeps its lines, installed while it lives.
class RecordingSystemLog : public platform::SystemLog {
public:
    static std::shared_ptr<RecordingSystemLog> install() {
        auto log = std::make_shared<RecordingSystemLog>();
        log->previous_ = platform::SystemLog::install(log);
        log->installed_ = true;
        return log;
    }
    // Puts back the log it replaced; once.
    void uninstall() {
        if (installed_) platform::SystemLog::install(std::move(previous_));
        installed_ = false;
    }

    void write(const std::string& text) override { lines_.push_back(text); }
    const std::vector<std::string>& lines() const { return lines_; }
    std::string all() const {
        std::string text;
        for (const auto& line : lines_) text += line + "\n";
        return text;
    }

private:
    std::vector<std::string> lines_;
    std::shared_ptr<platform::SystemLog> previous_;
    bool installed_ = false;
};

}  // namespace testing_support
