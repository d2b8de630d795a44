/*
 * Runs the demo controller as a child process whose whole setup lives in config.json in a
 * temporary folder. The constructor writes that file and calls start(), which launches the program
 * and learns its port from the line it prints. The restarts go through stop() and start() on the
 * same folder, so the lease file, the request log and the record of wg calls keep their paths. The
 * tests read the last two back through requests() and wgCalls().
 */
#include "app/support/demo_controller_process.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <fstream>
#include <stdexcept>

namespace test_support {

namespace {

// A file that cannot be opened reads as an empty string, so wgCalls() gives an empty list before
// the stub has recorded anything.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::filesystem::path DemoControllerProcess::trustedCertificates() {
  return std::filesystem::path(TARVONETH_TEST_CERTIFICATES) / "trusted";
}

std::filesystem::path DemoControllerProcess::unknownCertificates() {
  return std::filesystem::path(TARVONETH_TEST_CERTIFICATES) / "unknown";
}

DemoControllerProcess::DemoControllerProcess(nlohmann::json config,
                                             std::filesystem::path certificateDir) {
  // Port 0 lets the system pick a free port, so controllers can run side by side. start() finds
  // out which one it was.
  nlohmann::json merged = {{"listen", "127.0.0.1:0"},
                           {"certificate", (certificateDir / "server.crt").string()},
                           {"private_key", (certificateDir / "server.key").string()},
                           {"lease_file", (dir_ / "leases.json").string()},
                           {"request_log", (dir_ / "requests.jsonl").string()},
                           {"wg_program", TARVONETH_RECORDING_WG},
                           {"servers",
                            {{{"idx", "1"},
                              {"server_name", "Seoul"},
                              {"country_code", "kr"},
                              {"public_ip", "203.0.113.10"},
                              {"dns", "10.77.0.1"},
                              {"port", 51820},
                              {"public_key", "dGhpcyBpcyB0aGUgc2VydmVyJ3MgcHVibGljIGtleSE="},
                              {"server_status", 3},
                              {"interface", "trvkr1"}}}}};
  // update() replaces top-level members whole: a "servers" array in config takes the place of the
  // default server and is not added to it.
  merged.update(config);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before start() launches the program that reads it.
  std::ofstream(dir_ / "config.json") << merged.dump(2);
  start();
}

DemoControllerProcess::~DemoControllerProcess() {
  stop();
}

QString DemoControllerProcess::host() const {
  return QStringLiteral("127.0.0.1:%1").arg(port_);
}

void DemoControllerProcess::restart() {
  stop();
  start();
}

void DemoControllerProcess::restart(const nlohmann::json& config) {
  // The base is the file on disk, so changes from earlier restarts remain in force unless config
  // overrides them.
  nlohmann::json merged = nlohmann::json::parse(readFile(dir_ / "config.json"));
  merged.update(config);
  // Set after the merge, so it wins over a "listen" in config. The port is now fixed in the file,
  // and a later plain restart() keeps it too.
  merged["listen"] = host().toStdString();
  // The old process has to be gone first, since the new one binds the same port.
  stop();
  std::ofstream(dir_ / "config.json") << merged.dump(2);
  start();
}

void DemoControllerProcess::failWireGuard() {
  // start() passes the flag through the environment, which a running process no longer picks up,
  // hence the restart. The flag is not cleared, so it also holds for later restarts.
  wgFails_ = true;
  restart();
}

void DemoControllerProcess::start() {
  process_ = std::make_unique<QProcess>();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TARVONETH_WG_RECORD"),
                     QString::fromStdString((dir_ / "wg_calls").string()));
  if (wgFails_) {
    environment.insert(QStringLiteral("TARVONETH_WG_FAIL"), QStringLiteral("1"));
  }
  process_->setProcessEnvironment(environment);
  // Errors go straight to the test's own stderr, while stdout stays readable here for the port
  // line.
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // A crashed test leaves no controller behind.
  process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process_->start(
      QStringLiteral(TARVONETH_DEMO_CONTROLLER),
      {QStringLiteral("--config"), QString::fromStdString((dir_ / "config.json").string())});

  static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  QByteArray output;
  // The 10 seconds apply to each wait, not to the whole start. The loop ends without a port when
  // the program exits or stays silent that long, and the exception then carries its output and
  // configuration.
  while (process_->waitForReadyRead(10000)) {
    output += process_->readAll();
    const auto match = listening.match(QString::fromUtf8(output));
    if (match.hasMatch()) {
      port_ = match.captured(1).toInt();
      // From now on its lines are drained whenever the event loop runs, so that a long test
      // never fills the pipe and blocks the controller.
      QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, process_.get(),
                       [process = process_.get()] { process->readAll(); });
      return;
    }
  }
  throw std::runtime_error("the demo controller did not start: " + output.toStdString() +
                           "\nits configuration: " + readFile(dir_ / "config.json"));
}

void DemoControllerProcess::stop() {
  if (!process_) {
    return;
  }
  // Asks for an orderly exit first and kills the process only after 10 seconds. Either way it
  // waits for the end, so a following start() does not overlap with it.
  process_->terminate();
  if (!process_->waitForFinished(10000)) {
    process_->kill();
    process_->waitForFinished();
  }
  process_.reset();
}

std::vector<nlohmann::json> DemoControllerProcess::requests() const {
  std::vector<nlohmann::json> requests;
  std::ifstream in(dir_ / "requests.jsonl");
  for (std::string line; std::getline(in, line);) {
    requests.push_back(nlohmann::json::parse(line));
  }
  return requests;
}

QStringList DemoControllerProcess::wgCalls() const {
  // The split leaves an empty part after the final line break, which is dropped so that the list
  // holds only calls.
  return QString::fromStdString(readFile(dir_ / "wg_calls"))
      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace test_support
