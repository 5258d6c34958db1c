// Storing a large address book: StoreAddressBook on a reply of N contacts (default 10 000) into a
// settings file that already holds a book of the same size, timed. Run by hand; not a test.
//
//   address_book_bench [contacts] [runs]

#include "core/app_context.h"
#include "platform/unicode.h"
#include "service/address_book.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

class CountingList : public lumi::ContactList {
public:
    void removeAll() override { rows = 0; }
    void appendContact(int, std::u16string_view, std::u16string_view) override { ++rows; }
    int rows = 0;
};

std::string Reply(int contacts) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<API_RESULT><ERROR>0</ERROR>"
                      "<GET_ADDRESS_BOOK><RESULT>0</RESULT>";
    for (int i = 1; i <= contacts; ++i) {
        const std::string n = std::to_string(i);
        xml += "<CONTACT><ID>" + n + "</ID><NUMBER>+1555" + n + "</NUMBER><NAME>Contact " + n +
               "</NAME></CONTACT>";
    }
    return xml + "</GET_ADDRESS_BOOK></API_RESULT>\n";
}

} // namespace

int main(int argc, char** argv) {
    const int contacts = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (contacts < 1 || runs < 1) {
        std::cerr << "usage: address_book_bench [contacts] [runs]\n";
        return 2;
    }
    char folder[] = "/tmp/address-book-bench-XXXXXX";
    if (!::mkdtemp(folder)) {
        std::perror("mkdtemp");
        return 1;
    }
    // result.xml and the settings go to a folder of the bench's own.
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    lumi::AppContext context;
    context.configPath = lumi::Utf8ToUtf16(std::string(folder) + "/app_config.ini");
    const std::string reply = Reply(contacts);

    CountingList list;
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        lumi::StoreAddressBook(&list, &context, reply);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
        std::printf("run %d: %d contacts stored in %.3f s\n", run + 1, list.rows, took.count());
    }
    std::printf("best of %d: %.3f s for %d contacts (%zu bytes of reply)\n", runs, best, contacts,
                reply.size());
    std::filesystem::remove_all(folder);
    return list.rows == contacts ? 0 : 1;
}
