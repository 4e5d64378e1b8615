#pragma once
// The program's writers of the tables that keep a change mark (rowmark.h),
// each declared where it is defined, with a name and the tables it writes:
//
//     ZUVO_WRITER("the engine's price writeback", "wwl_main");
//
// next to the function. The tests iterate what is declared: each writer
// against a row another user changed meanwhile, refused in the program's
// words, nothing written (tests/twoclerks/tst_everywriter.cpp); a writer
// the program runs without a declaration is found by the statement watch of
// every suite.

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace Writers {

struct TWriter {
    QString name;
    QStringList tables;
};

// Declares a writer (at static initialisation, through ZUVO_WRITER); true.
bool Declare(const char *name, std::initializer_list<const char *> tables);
// Every writer declared, by name.
QList<TWriter> All();

} // namespace Writers

#define ZUVO_WRITER_JOIN2(a, b) a##b
#define ZUVO_WRITER_JOIN(a, b) ZUVO_WRITER_JOIN2(a, b)
#define ZUVO_WRITER(name, ...)                                                                                    \
    [[maybe_unused]] static const bool ZUVO_WRITER_JOIN(zuvoWriterDeclared, __LINE__) =                           \
        ::Writers::Declare(name, {__VA_ARGS__})
