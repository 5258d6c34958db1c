/*
 * Draws cover pages for two entry points. "cover" parses options and renders one page into a
 * one-bit PNG. "cover-document" is run by another process: it takes DOCUMENT, PAGES, OUTPUT and
 * DESIGN as arguments and the subject, message and numbers on standard input, and joins a cover in
 * front of the document. Both build a CoverChoice from the settings and the request, and look up
 * recipient names in the contact book. Both create an OffscreenGui and a UserRecords, which runs
 * the start-up steps, before any drawing.
 */
#include "cli/cover_command.h"

#include "cli/cli_service.h"
#include "cli/command_line.h"
#include "cli/cover_request.h"
#include "cli/drawing_program.h"
#include "cli/job_conversion.h"
#include "cli/offscreen_gui.h"
#include "conversion/fax_document_check.h"
#include "core/contact_book.h"
#include "core/startup.h"
#include "cover/cover_choice.h"
#include "cover/cover_document.h"
#include "cover/cover_drawing.h"
#include "cover/cover_language.h"
#include "cover/cover_templates.h"
#include "platform/known_folders.h"
#include "platform/unicode.h"

#include <QImage>
#include <algorithm>
#include <charconv>
#include <csignal>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace lumi::cli {

namespace {

// Built at run time because it lists the built-in design names and the user's template folder.
std::string UsageText() {
    return "usage: lumidesk-cli cover NAME|FILE.svg -o OUT.png [--subject TEXT] "
           "[--message TEXT]\n"
           "                         [--to NUMBER]... [--pages N]\n"
           "  NAME is a built-in design (" +
           cover::BuiltInCoverNames().join(QStringLiteral(", ")).toStdString() +
           ") or a template in " + cover::UserCoverFolder().toStdString() + "\n";
}

// Usage errors go through WrongUse with the full usage text and an optional problem line.
int Usage(const std::string& problem = {}) {
    return WrongUse(UsageText(), problem);
}

// The settings and contact book of the user, as the program reads them.
struct UserRecords {
    AppContext context;
    FaxSession session;
    // The start-up steps run in the constructor, so creating a UserRecords fills context and
    // session. Paths given by the user must be made absolute before this.
    UserRecords() { RunStartUp(context, session); }
};

// Each number gets the name of the first contact whose number matches it exactly after conversion
// to UTF-8. Unmatched numbers keep an empty name. Order and duplicates follow the --to arguments.
QList<cover::Recipient> Recipients(const AppContext& context,
                                   const std::vector<std::string>& numbers) {
    const std::vector<Contact> book = ReadContactBook(context.configPath.view());
    QList<cover::Recipient> list;
    for (const std::string& number : numbers) {
        cover::Recipient r{QString(), QString::fromStdString(number)};
        for (const Contact& contact : book) {
            if (Utf16ToUtf8(contact.number) == number) {
                r.name = QString::fromStdU16String(contact.name);
                break;
            }
        }
        list << r;
    }
    return list;
}

cover::CoverChoice ChoiceFor(const AppContext& context, const CoverRequest& request) {
    cover::CoverChoice choice;
    // The cover settings come from the file, and the next line then overrides the template name
    // with the requested design.
    choice.settings = cover::ReadCoverSettings(context.configPath.view());
    choice.settings.templateName = QString::fromStdString(request.design).toStdU16String();
    choice.subject = QString::fromStdString(request.subject);
    choice.message = QString::fromStdString(request.message);
    // The words of the cover in the language of the settings, read by the start-up steps.
    choice.labels = cover::CoverLabelsIn(TheLanguageTable());
    return choice;
}

QString MoreFormat() {
    return cover::CoverMoreFormatIn(TheLanguageTable());
}

// ": <cause>" of a template that is there but cannot be read, as the system names it.
std::string TemplateReadCause(const std::string& design) {
    // A bare name is looked up as <user folder>/<name>.svg, so "memo" becomes .../memo.svg. The
    // result is empty when the file opens, leaving just "cannot be read".
    const std::string path = IsCoverFile(design)
                                 ? design
                                 : cover::UserCoverFolder().toStdString() + "/" + design + ".svg";
    const auto why = WhyFileCannotBeOpened(path);
    return why ? ": " + *why : std::string();
}

} // namespace

int RunCoverCommand(const std::vector<std::string>& args) {
    if (AsksForHelp(args)) {
        return ShowHelp(UsageText());
    }
    CoverRequest request;
    std::string out;
    std::vector<std::string> numbers;
    int pages = 1;
    // A value option takes the next argument only when there is one. Otherwise it falls through to
    // the error branch, so a trailing "-o" is reported as not taken.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if ((a == "-o" || a == "--output") && hasValue) {
            out = args[++i];
        } else if (a == "--subject" && hasValue) {
            request.subject = args[++i];
        } else if (a == "--message" && hasValue) {
            request.message = args[++i];
        } else if (a == "--to" && hasValue) {
            numbers.push_back(args[++i]);
        } else if (a == "--pages" && hasValue) {
            const std::string& v = args[++i];
            // The whole text must be a number of at least 1: "2" is taken, while "0", "2x" and ""
            // are refused.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), pages);
            if (ec != std::errc() || end != v.data() + v.size() || pages < 1) {
                return Usage("--pages takes a number from 1, not \"" + v + "\"");
            }
        } else if (!a.empty() && a[0] != '-' && request.design.empty()) {
            request.design = a;
        } else {
            return Usage(
                NotTaken(a, {"-o", "--output", "--subject", "--message", "--to", "--pages"}));
        }
    }
    // A design and an output are both required, and the name meaning no cover cannot be drawn.
    if (request.design.empty() || out.empty() ||
        request.design == Utf16ToUtf8(std::u16string_view(cover::kNoCover))) {
        return Usage();
    }
    // Paths as the user gave them, before the start-up steps change the working folder.
    request.design = CoverDesignArgument(request.design);
    out = AbsolutePath(out);

    const OffscreenGui gui;
    const UserRecords records;
    const cover::CoverChoice choice = ChoiceFor(records.context, request);
    const cover::TemplateLoad load =
        cover::LoadCoverTemplate(QString::fromStdString(request.design));
    // Template problems exit with 2, while a PNG that cannot be written exits with 1. Only a
    // template that exists but cannot be read gets the system's cause appended.
    if (!load.cover) {
        return Fail(2, "the cover template " + request.design +
                           (load.problem == cover::TemplateProblem::NotFound
                                ? " is not there"
                                : " cannot be read" + TemplateReadCause(request.design)) +
                           "; the built-in designs are " +
                           cover::BuiltInCoverNames().join(QStringLiteral(", ")).toStdString());
    }
    const cover::CoverPage page = cover::DrawCoverPage(
        load.cover->svg,
        cover::CoverFieldsFor(choice, Recipients(records.context, numbers), pages, MoreFormat()));
    if (page.problem != cover::CoverProblem::None) {
        // Each drawing problem gets its own wording. Only NotXml carries the parser's detail.
        const std::string why = page.problem == cover::CoverProblem::NotXml
                                    ? "is not XML: " + page.detail.toStdString()
                                : page.problem == cover::CoverProblem::NoSvgRoot
                                    ? std::string("has no <svg> root element")
                                    : std::string("cannot be drawn");
        return Fail(2, "the cover template " + request.design + " " + why +
                           "; use a built-in design instead (" + std::string("classic") + ")");
    }
    // A cut message is only a warning; the page is still written.
    if (page.messageCut) {
        std::cerr << "lumidesk-cli: the message is too long for one page: the cover shows it cut "
                     "off, ending in \"…\"\n";
    }
    // The page is reduced to one bit per pixel before it is saved as PNG.
    if (!page.page.convertToFormat(QImage::Format_Mono).save(QString::fromStdString(out), "PNG")) {
        return Fail(1, "cannot write " + out);
    }
    std::cout << "cover: " << out << "\n";
    return 0;
}

int RunCoverDocumentCommand(const std::vector<std::string>& args) {
    // The one who asked decides what an interruption ends; the cover is finished either way.
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGTERM, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
    // DOCUMENT PAGES OUTPUT DESIGN; the input holds SUBJECT, MESSAGE and the numbers, each ended
    // by a zero byte: an input cut short is not taken.
    int pages = 0;
    // Exactly four arguments are needed, and PAGES must read as a number of at least 1.
    const bool counted =
        args.size() == 4 &&
        std::from_chars(args[1].data(), args[1].data() + args[1].size(), pages).ec == std::errc() &&
        pages >= 1;
    if (!counted) {
        // Problems go to standard output, which is where the asking program reads them.
        std::cout << "the cover was asked for wrongly\n";
        return 2;
    }
    // Reads standard input to its end, so the caller must close its end of the pipe.
    const std::string input{std::istreambuf_iterator<char>(std::cin),
                            std::istreambuf_iterator<char>()};
    std::vector<std::string> words;
    // Each word runs up to a zero byte, and bytes after the last zero byte are dropped. For
    // example, "S\0M\0111\0222\0" gives S, M, 111 and 222.
    for (std::size_t from = 0, end = 0; (end = input.find('\0', from)) != std::string::npos;
         from = end + 1) {
        words.push_back(input.substr(from, end - from));
    }
    // Subject and message are both required. For an empty input the size test fails first, so
    // back() is never called on an empty string.
    if (words.size() < 2 || input.back() != '\0') {
        std::cout << "the cover was asked for wrongly\n";
        return 2;
    }
    CoverRequest request;
    request.design = args[3];
    request.subject = words[0];
    request.message = words[1];
    // Everything after the message is a number; the list may be empty.
    const std::vector<std::string> numbers(words.begin() + 2, words.end());
    const OffscreenGui gui;
    const UserRecords records;
    // The document is joined with the tiffcp program found by the start-up steps.
    const cover::CoverDocumentResult made = cover::MakeCoverDocument(
        args[0], args[2], Utf16ToUtf8(records.session.tiffcpPath.view()),
        ChoiceFor(records.context, request), Recipients(records.context, numbers), MoreFormat());
    if (made.messageCut) {
        std::cerr << "lumidesk-cli: the message is too long for one page: the cover shows it cut "
                     "off, ending in \"…\"\n";
    }
    if (!made.made) {
        // One line, well within what the asking program's pipe holds before it reads, cut at a
        // character's start.
        std::string problem = made.problem.toStdString();
        std::replace(problem.begin(), problem.end(), '\n', ' ');
        // If the byte at the cut is a UTF-8 continuation byte (10xxxxxx), the cut steps back to
        // that character's first byte. For example, a two-byte "é" at positions 3999–4000 makes
        // keep 3999, so the whole character is dropped.
        std::size_t keep = std::min<std::size_t>(problem.size(), 4000);
        while (keep > 0 && keep < problem.size() &&
               (static_cast<unsigned char>(problem[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        std::cout << problem.substr(0, keep) << "\n";
        return 1;
    }
    return 0;
}

} // namespace lumi::cli
