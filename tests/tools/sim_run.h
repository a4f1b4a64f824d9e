#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <string>
#include <vector>

// One run of the built tarnwick-sim.
struct SimRun {
    int status = -1;
    std::vector<std::string> lines;
    std::string errors;

    // Runs the program on `scenario` given on standard input, or on the file
    // named by `path` when `scenario` is empty.
    static SimRun of(const std::string& scenario, const std::string& path = {}) {
        QProcess process;
        QStringList arguments;
        if (!path.empty()) arguments << QString::fromStdString(path);
        process.start(QStringLiteral(TARNWICK_SIM_PROGRAM), arguments);
        SimRun run;
        if (!process.waitForStarted(30000)) return run;
        process.write(QByteArray::fromStdString(scenario));
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        for (const auto& line : lines) {
            if (!line.isEmpty()) run.lines.push_back(line.toStdString());
        }
        run.errors = process.readAllStandardError().toStdString();
        return run;
    }

    // Runs the program with its standard input and output redirected to
    // files (an empty name keeps the channel as it is).
    static SimRun redirected(const std::string& path, const std::string& input, const std::string& output) {
        QProcess process;
        QStringList arguments;
        if (!path.empty()) arguments << QString::fromStdString(path);
        if (!input.empty()) process.setStandardInputFile(QString::fromStdString(input));
        if (!output.empty()) process.setStandardOutputFile(QString::fromStdString(output));
        process.start(QStringLiteral(TARNWICK_SIM_PROGRAM), arguments);
        SimRun run;
        if (!process.waitForStarted(30000)) return run;
        if (input.empty()) process.closeWriteChannel();
        if (!process.waitForFinished(60000)) return run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.errors = process.readAllStandardError().toStdString();
        return run;
    }

    // Whether `expected` appear among the lines in this order (others may
    // come between them).
    ::testing::AssertionResult shows(const std::vector<std::string>& expected) const {
        std::size_t at = 0;
        for (const auto& line : lines) {
            if (at < expected.size() && line == expected[at]) ++at;
        }
        if (at == expected.size()) return ::testing::AssertionSuccess();
        std::string all;
        for (const auto& line : lines) all += "\n  " + line;
        return ::testing::AssertionFailure() << "missing from the line \"" << expected[at] << "\" on; printed:" << all;
    }

    // Whether a line holding `text` was printed.
    bool mentions(const std::string& text) const {
        for (const auto& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
};
