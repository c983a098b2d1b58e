// Linked the compiler's default (dynamic) way on purpose: it imports MinGW's runtime DLLs, so the
// import check has something it must reject.
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char**) {
    std::string text(static_cast<std::size_t>(argc), 'x');
    std::thread worker([&] { text += "y"; });
    worker.join();
    std::cout << text << '\n';
}
