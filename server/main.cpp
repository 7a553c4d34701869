// rovana-server: the self-hostable web service of Rovana's online features.
#include <csignal>
#include <cstdio>
#include <thread>

#include "server/HttpFront.h"
#include "server/ServerOptions.h"
#include "server/SqliteStorage.h"
#include "server/relay/TileStore.h"
#include "server/relay/WebRelay.h"
#if ROVANA_HAVE_POSTGRES
#include "server/PostgresStorage.h"
#endif

using namespace rovana::server;

namespace {

// A database URI as the log may show it: "postgresql://user:secret@host"
// becomes "postgresql://user:***@host"; "password=" parameters are blanked.
std::string WithoutPassword(std::string uri) {
  const std::size_t scheme = uri.find("://");
  if (scheme != std::string::npos) {
    const std::size_t at = uri.find('@', scheme + 3);
    const std::size_t colon = uri.find(':', scheme + 3);
    if (at != std::string::npos && colon != std::string::npos && colon < at)
      uri.replace(colon + 1, at - colon - 1, "***");
  }
  for (std::size_t p = uri.find("password="); p != std::string::npos; p = uri.find("password=", p + 1)) {
    const std::size_t end = uri.find_first_of("&; ", p);
    uri.replace(p + 9, (end == std::string::npos ? uri.size() : end) - p - 9, "***");
  }
  return uri;
}

}  // namespace

int main(int argc, char** argv) {
  const ParsedOptions parsed = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.options) {
    std::fprintf(stderr, "rovana-server: %s\n\n%s", parsed.error.c_str(), ServerUsage().c_str());
    return 2;
  }
  const ServerOptions& options = *parsed.options;
  if (options.help) {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }

  // Signals are taken by one watcher thread, so every other thread (the
  // server's pool among them) inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  ServerLog log;
  if (!options.logFile.empty() && !log.Open(options.logFile)) {
    std::fprintf(stderr, "rovana-server: cannot open the log %s\n", options.logFile.c_str());
    return 1;
  }
  RelayConfig relayConfig;
  if (!options.configFile.empty()) {
    ParsedRelayConfig read = ReadRelayConfig(options.configFile);
    if (!read.config) {
      std::fprintf(stderr, "rovana-server: %s\n", read.error.c_str());
      return 2;
    }
    relayConfig = std::move(*read.config);
  }
  std::unique_ptr<Storage> storage;
#if ROVANA_HAVE_POSTGRES
  if (IsPostgresUri(options.database)) storage = PostgresStorage::Open(options.database, log);
#else
  if (options.database.rfind("postgres", 0) == 0 && options.database.find("://") != std::string::npos) {
    std::fprintf(stderr, "rovana-server: this build has no PostgreSQL backend (libpq was missing)\n");
    return 1;
  }
#endif
  if (!storage && options.database.find("://") == std::string::npos) storage = SqliteStorage::Open(options.database, log);
  if (!storage) {
    std::fprintf(stderr, "rovana-server: cannot open the database %s (see the log)\n",
                 options.database.c_str());
    return 1;
  }
  // Without a configuration file the relay answers every action with an
  // empty reply and no tiles are served.
  EmptyRelay emptyRelay;
  std::unique_ptr<WebRelay> webRelay;
  std::unique_ptr<TileStore> tiles;
  if (!options.configFile.empty()) {
    webRelay = std::make_unique<WebRelay>(relayConfig, log);
    if (relayConfig.HasTiles()) tiles = std::make_unique<TileStore>(relayConfig, log);
    log.Write("relay configured from " + options.configFile);
  }
  RelayAdapter& relay = webRelay ? static_cast<RelayAdapter&>(*webRelay) : emptyRelay;
  Service service(*storage, log, options.service, relay);
  HttpFront front(service, log, options.certFile, options.keyFile, tiles.get());
  if (!front.valid()) {
    std::fprintf(stderr, "rovana-server: cannot load the certificate %s or the key %s\n",
                 options.certFile.c_str(), options.keyFile.c_str());
    return 1;
  }
  const int port = front.Bind(options.host, options.port);
  if (port < 0) {
    std::fprintf(stderr, "rovana-server: cannot listen on %s:%d\n", options.host.c_str(),
                 options.port);
    return 1;
  }
  const char* scheme = options.certFile.empty() ? "http" : "https";
  log.Write(std::string("listening on ") + scheme + "://" + options.host + ":" +
            std::to_string(port) + " with the database " + WithoutPassword(options.database));

  std::thread watcher([&front, &log, signals] {
    int signal = 0;
    sigwait(&signals, &signal);
    log.Write("signal " + std::to_string(signal) + ": stopping");
    front.Stop();
  });
  const bool served = front.Run();
  // Run() also ends when listening fails; wake the watcher then.
  if (watcher.joinable()) {
    pthread_kill(watcher.native_handle(), SIGTERM);
    watcher.join();
  }
  log.Write("stopped");
  return served ? 0 : 1;
}
