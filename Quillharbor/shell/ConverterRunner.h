#pragma once
// Runs the program that turns the print file into a PDF: a child process
// without a window whose output is collected for the log.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace qh::shell {

class ConverterRunner {
 public:
  ConverterRunner() = default;
  ~ConverterRunner();
  ConverterRunner(const ConverterRunner&) = delete;
  ConverterRunner& operator=(const ConverterRunner&) = delete;

  void setCommand(const QString& program, const QStringList& arguments);
  // The command as one line, for the log and for messages.
  QString commandLine() const;

  // False when the program could not be started; errorText() says why.
  bool start();
  bool isRunning() const;
  // Waits at most `ms` for the program to end.
  void waitForFinished(int ms);
  QString errorText() const { return errorText_; }
  // The program's exit status once it has ended; -1 when it crashed.
  int exitCode() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  QByteArray output();

 private:
  QProcess process_;
  QString program_;
  QStringList arguments_;
  QString errorText_;
};

}  // namespace qh::shell
