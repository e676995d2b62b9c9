/*
 * Runs the three window test suites under one application object and returns their summed
 * failures, so 0 means nothing failed.
 */
#include "toolkit/Application.h"

#include <QTest>

int runConnectionTests(int argc, char** argv);
int runCommandTests(int argc, char** argv);
int runInputTests(int argc, char** argv);

int main(int argc, char** argv)
{
    toolkit::Application app(argc, argv);
    int failed = 0;
    failed += runConnectionTests(argc, argv);
    failed += runCommandTests(argc, argv);
    failed += runInputTests(argc, argv);
    return failed;
}
