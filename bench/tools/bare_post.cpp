// The bare limit: one libcurl handle posting pre-built bodies (one per line of a file)
// over one kept-alive connection. Prints the requests per second.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace {

// Reports the whole chunk as taken; a smaller count would make libcurl abort the transfer.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: mlv-bare-post URL CONTENT_TYPE BODIES_FILE\n";
        return 2;
    }
    std::vector<std::string> bodies;
    std::ifstream in(argv[3], std::ios::binary);
    // getline drops the line break, so a body must not contain one. An empty line becomes an empty
    // body.
    for (std::string line; std::getline(in, line);) bodies.push_back(line);

    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, (std::string("Content-Type: ") + argv[2]).c_str());
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // The clock starts after the file is read and the handle is set up, but opening the connection
    // falls within the first request.
    const auto start = std::chrono::steady_clock::now();
    for (const auto& body : bodies) {
        // libcurl keeps this pointer without copying, so bodies must stay unchanged during the
        // loop. The size is set anew for each body because lengths differ.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        if (curl_easy_perform(curl) != CURLE_OK) return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::cout << "requests=" << bodies.size() << " seconds=" << seconds << " rate=" << bodies.size() / seconds << '\n';
    return 0;
}
