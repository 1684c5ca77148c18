// Test main: a Qt application object exists for every test (a QApplication with widgets).
#include <gtest/gtest.h>

#ifdef MARKHALL_GUI_TESTS
#include <QApplication>
using App = QApplication;
#else
#include <QCoreApplication>
using App = QCoreApplication;
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    App app(argc, argv);
    return RUN_ALL_TESTS();
}
