#include "components/crash_reporter/crash_reporter_manager.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "platform/bundle/bundle.h"
#include "platform/simulated/system/simulated_system_log.h"
#include "platform/system/system_log.h"

namespace {

QString read_file(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class CrashReporterTest : public ::testing::Test {
protected:
    CrashReporterTest() : log_(std::make_shared<platform::SimulatedSystemLog>()) {
        previous_log_ = platform::SystemLog::install(log_);
    }
    ~CrashReporterTest() override { platform::SystemLog::install(previous_log_); }

    std::string reports() const { return dir_.path().toStdString() + "/Tarnwick/crashes"; }

    // Runs the crashing program to its end; no waiting beyond the child's own life.
    QProcess::ExitStatus crash_child(const std::string& how, int* signal_number, bool submit = false) const {
        QProcess child;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNWICK_BUNDLE"), QString::fromStdString(platform::Bundle::main().path()));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(TARNWICK_CRASHING_PROGRAM),
                    {QString::fromStdString(reports()), QString::fromStdString(how),
                     submit ? QStringLiteral("submit") : QStringLiteral("keep")});
        EXPECT_TRUE(child.waitForFinished(60000));
        *signal_number = child.exitCode();  // the signal's number when it crashed
        return child.exitStatus();
    }

    QTemporaryDir dir_;
    std::shared_ptr<platform::SimulatedSystemLog> log_;
    std::shared_ptr<platform::SystemLog> previous_log_;
};

struct CrashCase {
    const char* how;
    int signal_number;
    const char* signal_line;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.how;
}

class CrashReportWrittenTest : public CrashReporterTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashReportWrittenTest, AFatalSignalLeavesOneCompleteReportAndStillKillsTheProcess) {
    int signal_number = 0;
    EXPECT_EQ(crash_child(GetParam().how, &signal_number), QProcess::CrashExit);
    EXPECT_EQ(signal_number, GetParam().signal_number);

    components::CrashReporterManager manager(reports());
    const auto pending = manager.pending_reports();
    ASSERT_EQ(pending.size(), 1u);
    const QString report = read_file(pending[0]);
    const auto& bundle = platform::Bundle::main();
    EXPECT_TRUE(report.contains(QStringLiteral("identifier: ") +
                                QString::fromStdString(bundle.info_value("TWCrashReporterServiceIdentifier").to_s()) +
                                QStringLiteral("\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("version: ") +
                                QString::fromStdString(bundle.info_value("CFBundleShortVersionString").to_s()) +
                                QStringLiteral("\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QString::fromLatin1(GetParam().signal_line))) << report.toStdString();
    // backtrace_symbols_fd names the module of each frame: at least the crashing program's own.
    const QString backtrace = report.section(QStringLiteral("backtrace:\n"), 1);
    EXPECT_TRUE(backtrace.contains(QStringLiteral("crashing_program"))) << report.toStdString();
    EXPECT_TRUE(QDir(QString::fromStdString(reports())).entryList({QStringLiteral("*.partial")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReportWrittenTest,
                         ::testing::Values(CrashCase{"trap", SIGILL, "signal: 4 (SIGILL)\n"},
                                           CrashCase{"abort", SIGABRT, "signal: 6 (SIGABRT)\n"},
                                           CrashCase{"segv", SIGSEGV, "signal: 11 (SIGSEGV)\n"}),
                         [](const auto& info) { return std::string(info.param.how); });

TEST_F(CrashReporterTest, NextStartWithAutomaticSubmissionLogsEachReportAndMovesIt) {
    int signal_number = 0;
    crash_child("trap", &signal_number);
    crash_child("abort", &signal_number);
    components::CrashReporterManager manager(reports());
    const auto pending = manager.pending_reports();
    ASSERT_EQ(pending.size(), 2u);
    std::vector<QString> texts;
    for (const auto& path : pending) texts.push_back(read_file(path));

    manager.configure("com.velmora.Tarnwick.crash-reports");
    manager.set_automatic_submission(true);
    manager.start();

    EXPECT_TRUE(manager.pending_reports().empty());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const QString name = QFileInfo(QString::fromStdString(pending[i])).fileName();
        EXPECT_EQ(read_file(reports() + "/submitted/" + name.toStdString()), texts[i]);
        // Every line of the report, in order, each one log entry naming the report.
        std::vector<std::string> expected;
        for (const auto& line : texts[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            expected.push_back("Crash report " + name.toStdString() + ": " + line.toStdString());
        }
        std::vector<std::string> logged;
        for (const auto& line : log_->lines()) {
            if (line.starts_with("Crash report " + name.toStdString() + ": ")) logged.push_back(line);
        }
        EXPECT_EQ(logged, expected);
    }
    std::size_t line_count = 0;
    for (const auto& text : texts) line_count += static_cast<std::size_t>(text.split('\n', Qt::SkipEmptyParts).size());
    EXPECT_EQ(log_->lines().size(), line_count);
    manager.stop();
}

TEST_F(CrashReporterTest, AProgramStartedAgainSubmitsWhatItsLastRunLeft) {
    int signal_number = 0;
    crash_child("trap", &signal_number);
    components::CrashReporterManager manager(reports());
    const auto first = manager.pending_reports();
    ASSERT_EQ(first.size(), 1u);
    const QString first_text = read_file(first[0]);

    crash_child("abort", &signal_number, true);

    const auto second = manager.pending_reports();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second[0], first[0]);
    EXPECT_TRUE(read_file(second[0]).contains(QStringLiteral("(SIGABRT)")));
    const QString name = QFileInfo(QString::fromStdString(first[0])).fileName();
    EXPECT_EQ(read_file(reports() + "/submitted/" + name.toStdString()), first_text);
}

TEST_F(CrashReporterTest, WithoutAutomaticSubmissionReportsStayPending) {
    int signal_number = 0;
    crash_child("trap", &signal_number);
    components::CrashReporterManager manager(reports());
    const auto pending = manager.pending_reports();
    ASSERT_EQ(pending.size(), 1u);

    manager.configure("com.velmora.Tarnwick.crash-reports");
    manager.start();

    EXPECT_EQ(manager.pending_reports(), pending);
    EXPECT_TRUE(log_->lines().empty());
    manager.stop();
}

}  // namespace
