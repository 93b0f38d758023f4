// Creating the scale object as the program does: the built libpimvelle.so, registered for the
// user in a temporary class folder, loaded with dlopen and asked for the class by its id.
#include "scalelib/ClassRegistry.h"
#include "scalelib/client/PimvelleLoader.h"

#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace corvane::test {

using namespace pimvelle;

class LibraryCreationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_hadOld = qEnvironmentVariableIsSet("PIMVELLE_CLASS_DIR");
        m_old = qgetenv("PIMVELLE_CLASS_DIR");
        qputenv("PIMVELLE_CLASS_DIR", m_dir.filePath("classes").toLocal8Bit());
        m_library = dlopen(PIMVELLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_library, nullptr) << dlerror();
    }
    void TearDown() override {
        if (m_library)
            dlclose(m_library);
        if (m_hadOld)
            qputenv("PIMVELLE_CLASS_DIR", m_old);
        else
            qunsetenv("PIMVELLE_CLASS_DIR");
    }
    template <typename F> F entry(const char* name) { return reinterpret_cast<F>(dlsym(m_library, name)); }
    PvStatus call(const char* name) { return entry<PvStatus (*)()>(name)(); }
    std::string registrationFile() const { return classRegistrationFile(CLSID_OrbekUSBScale); }

    QTemporaryDir m_dir;
    void* m_library = nullptr;
    QByteArray m_old;
    bool m_hadOld = false;
};

TEST_F(LibraryCreationTest, RegisterWritesTheLibraryPathAndTheLoaderCreatesFromIt) {
    ASSERT_EQ(call("PimvelleRegisterServer"), PV_S_OK);
    QFile f(QString::fromStdString(registrationFile()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(PIMVELLE_LIBRARY, resolved), nullptr);
    EXPECT_EQ(f.readAll().toStdString(), std::string(resolved) + "\n");
    EXPECT_EQ(libraryForClass(CLSID_OrbekUSBScale), resolved);

    CreateResult created = createOrbekUSBScale();
    ASSERT_TRUE(created.object) << created.error;
    EXPECT_EQ(created.status, PV_S_OK);
    // A real object on the real HID back end: no scale on this machine.
    std::string serials = "unset";
    EXPECT_EQ(created.object->Orbek_FindAllScaleSN(&serials), PV_S_OK);
    EXPECT_EQ(serials, "");
    PvBool found = PvTrue;
    EXPECT_EQ(created.object->Orbek_FindUSBScale(&found), PV_S_OK);
    EXPECT_EQ(found, PvFalse);
    std::string vid = "unset";
    EXPECT_EQ(created.object->Orbek_GetDeviceVID(&vid), PV_S_OK);
    EXPECT_EQ(vid, "");

    // Each creation is a new object; the library can unload only when both are gone.
    CreateResult second = createOrbekUSBScale();
    ASSERT_TRUE(second.object);
    EXPECT_NE(second.object.get(), created.object.get());
    EXPECT_EQ(call("PimvelleCanUnloadNow"), PV_S_FALSE);
    created.object.reset();
    EXPECT_EQ(call("PimvelleCanUnloadNow"), PV_S_FALSE);
    second.object.reset();
    EXPECT_EQ(call("PimvelleCanUnloadNow"), PV_S_OK);
}

TEST_F(LibraryCreationTest, UnregisteredClassFallsBackBesideTheExecutable) {
    ASSERT_EQ(call("PimvelleRegisterServer"), PV_S_OK);
    ASSERT_EQ(call("PimvelleUnregisterServer"), PV_S_OK);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(registrationFile())));
    EXPECT_EQ(call("PimvelleUnregisterServer"), PV_S_OK); // twice is fine
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    folder = folder.substr(0, folder.rfind('/'));
    EXPECT_EQ(libraryForClass(CLSID_OrbekUSBScale), folder + "/libpimvelle.so");
    // No library beside the test program: the class is not available, and nothing crashes.
    CreateResult created = createOrbekUSBScale();
    EXPECT_FALSE(created.object);
    EXPECT_EQ(created.status, PV_E_CLASSNOTAVAILABLE);
}

// The registration file is read from a regular file only, and no further than a path: a FIFO at
// its name (which would block the opener until a writer came) or one endless line names no
// library, and the program looks beside itself as when nothing is registered.
TEST_F(LibraryCreationTest, ARegistrationThatIsNoFileOrNoPathFallsBackBesideTheExecutable) {
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    folder = folder.substr(0, folder.rfind('/'));
    ASSERT_EQ(call("PimvelleRegisterServer"), PV_S_OK);
    const std::string file = registrationFile();
    struct Case {
        const char* name;
        bool fifo;
        std::string text;
    } cases[] = {{"a FIFO", true, ""}, {"a line longer than any path", false, "/" + std::string(PATH_MAX + 10, 'x')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::remove(QString::fromStdString(file)));
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        } else {
            QFile f(QString::fromStdString(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::fromStdString(c.text + "\n"));
        }
        EXPECT_EQ(libraryForClass(CLSID_OrbekUSBScale), folder + "/libpimvelle.so");
    }
}

TEST_F(LibraryCreationTest, UnknownClassIdIsNotAvailable) {
    auto getClassObject = entry<PvStatus (*)(const char*, const char*, void**)>("PimvelleGetClassObject");
    ASSERT_NE(getClassObject, nullptr);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject("{00000000-1111-2222-3333-444444444444}", IID_PvClassFactory, &object),
              PV_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(getClassObject("not a class id", IID_PvClassFactory, &object), PV_E_CLASSNOTAVAILABLE);
    // The class id in lower case and without braces is the same class.
    EXPECT_EQ(getClassObject("12e253c5-220f-4e44-99fd-0d8ead671e02", IID_PvClassFactory, &object), PV_S_OK);
    auto* factory = static_cast<PvClassFactory*>(object);
    void* scale = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, "{00000000-1111-2222-3333-444444444444}", &scale), PV_E_NOINTERFACE);
    EXPECT_EQ(scale, nullptr);
    EXPECT_EQ(call("PimvelleCanUnloadNow"), PV_S_OK);
    EXPECT_EQ(factory->LockServer(PvTrue), PV_S_OK);
    EXPECT_EQ(call("PimvelleCanUnloadNow"), PV_S_FALSE);
    EXPECT_EQ(factory->LockServer(PvFalse), PV_S_OK);
    EXPECT_EQ(call("PimvelleCanUnloadNow"), PV_S_OK);
    factory->Release();

    CreateResult created = createOrbekUSBScale("{00000000-1111-2222-3333-444444444444}", PIMVELLE_LIBRARY);
    EXPECT_FALSE(created.object);
    EXPECT_EQ(created.status, PV_E_CLASSNOTAVAILABLE);
}

TEST_F(LibraryCreationTest, ExportsOnlyItsEntryPoints) {
    for (const char* name :
         {"PimvelleGetClassObject", "PimvelleCanUnloadNow", "PimvelleRegisterServer", "PimvelleUnregisterServer"})
        EXPECT_NE(dlsym(m_library, name), nullptr) << name;
    // The class, the HID layer and the C++ runtime inside stay hidden.
    for (const char* name : {"_ZN8pimvelle10deviceTextERKNSt7__cxx1112basic_stringIDsSt11char_traitsIDsESaIDsEEEm",
                             "_ZN3hid21parseReportDescriptorEPKhm", "_ZN3hid7toUtf16EPKw"})
        EXPECT_EQ(dlsym(m_library, name), nullptr) << name;
}

TEST(ClassRegistryTest, OnlyClassIdsNameRegistrationFiles) {
    EXPECT_EQ(canonicalClassId("{12e253c5-220f-4e44-99fd-0d8ead671e02}"), CLSID_OrbekUSBScale);
    EXPECT_EQ(canonicalClassId("../../../etc/passwd"), "");
    EXPECT_EQ(canonicalClassId("{12E253C5-220F-4E44-99FD-0D8EAD671E0/}"), "");
    EXPECT_EQ(canonicalClassId(nullptr), "");
}

} // namespace corvane::test
