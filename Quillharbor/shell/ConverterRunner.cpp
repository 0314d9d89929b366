/*
 * Wraps one QProcess: setCommand stores the program and its arguments, start launches it with
 * stderr merged into stdout and no input, and the caller polls isRunning and waitForFinished
 * before collecting output.
 */
#include "ConverterRunner.h"

namespace qh::shell {

ConverterRunner::~ConverterRunner() {
  // A child still running when the runner is destroyed is killed, with up to one second for it to
  // end.
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(1000);
  }
}

void ConverterRunner::setCommand(const QString& program, const QStringList& arguments) {
  program_ = program;
  arguments_ = arguments;
}

QString ConverterRunner::commandLine() const {
  QStringList parts {program_};
  parts += arguments_;
  return parts.join(' ');
}

bool ConverterRunner::start() {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardInputFile(QProcess::nullDevice());
  process_.start(program_, arguments_, QIODevice::ReadOnly);
  // -1 waits without limit until the program has started or has failed to start.
  if (!process_.waitForStarted(-1)) {
    errorText_ = process_.errorString();
    return false;
  }
  return true;
}

bool ConverterRunner::isRunning() const { return process_.state() != QProcess::NotRunning; }

void ConverterRunner::waitForFinished(int ms) { process_.waitForFinished(ms); }

QByteArray ConverterRunner::output() { return process_.readAll(); }

}  // namespace qh::shell
