#pragma once
// nginx on a loopback port, started here as the current user, serving `dir/www` with byte ranges as a
// real download host does; its access log gives the body bytes every reply sent.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace launcher::bench {

// Where and how it listens, for benches that shape the host (all optional).
struct NginxSetup {
    std::string address = "127.0.0.1";
    std::string server_conf;    // more directives for the server block, e.g. "limit_rate 2m;"
    std::string listen_options; // after the address, e.g. "ssl http2"
    std::string launch_prefix;  // before the nginx command, e.g. "ip netns exec NAME "
    std::filesystem::path root; // the folder served; empty: `dir/www`
};

class LocalNginx {
  public:
    LocalNginx(std::filesystem::path dir, int port, NginxSetup setup = {})
        : dir_(std::move(dir)), port_(port), address_(setup.address),
          root_(setup.root.empty() ? dir_ / "www" : setup.root) {
        std::filesystem::create_directories(dir_ / "logs");
        std::filesystem::create_directories(www());
        const std::string d = dir_.string();
        std::ofstream conf(dir_ / "nginx.conf");
        // The workers run as this user: the files it serves may sit in its own home.
        const std::string user = ::geteuid() == 0 ? "user root root; " : "";
        conf << user << "daemon on; worker_processes 1; pid " << d << "/nginx.pid;\n"
             << "error_log " << d << "/logs/error.log;\n"
             << "events { worker_connections 256; }\n"
             << "http { sendfile on; tcp_nopush on;\n"
             << "  log_format sent '$body_bytes_sent $status \"$http_range\" $request_method';\n"
             << "  access_log " << d << "/logs/access.log sent;\n"
             << "  client_body_temp_path " << d << "/tmp1; proxy_temp_path " << d << "/tmp2;\n"
             << "  fastcgi_temp_path " << d << "/tmp3; uwsgi_temp_path " << d << "/tmp4;\n"
             << "  scgi_temp_path " << d << "/tmp5;\n"
             << "  server { listen " << address_ << ":" << port_ << " " << setup.listen_options << "; root "
             << www().string() << "; " << setup.server_conf << " } }\n";
        conf.close();
        started_ =
            std::system((setup.launch_prefix + "nginx -p '" + d + "' -c '" + d + "/nginx.conf' 2>/dev/null")
                            .c_str()) == 0;
        // Kept now: the caller may remove the folder before this ends.
        for (int tries = 0; started_ && pid_ <= 0 && tries < 100; ++tries) {
            std::ifstream(dir_ / "nginx.pid") >> pid_;
            if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~LocalNginx() {
        if (pid_ > 0) kill(pid_, SIGQUIT);
    }
    LocalNginx(const LocalNginx&) = delete;
    LocalNginx& operator=(const LocalNginx&) = delete;

    bool ok() const { return started_; }
    std::filesystem::path www() const { return root_; }
    std::string base_url() const { return "http://" + address_ + ":" + std::to_string(port_); }

    // Body bytes of the replies since the last call (nginx logs a reply once it ended), and their count.
    std::uint64_t take_body_bytes(std::size_t* replies = nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // a dropped reply is logged late
        const auto log = dir_ / "logs" / "access.log";
        std::ifstream in(log);
        std::string line;
        std::uint64_t total = 0;
        std::size_t count = 0;
        while (std::getline(in, line)) {
            total += std::strtoull(line.c_str(), nullptr, 10);
            ++count;
        }
        in.close();
        std::error_code ec;
        std::filesystem::resize_file(log, 0, ec); // nginx appends, so it goes on at the start
        if (replies) *replies = count;
        return total;
    }

  private:
    std::filesystem::path dir_;
    int port_;
    std::string address_;
    std::filesystem::path root_;
    bool started_ = false;
    int pid_ = 0;
};

} // namespace launcher::bench
