// Writes the folders the kelmora-desc benchmarks read: FOLDERS folders of
// RECORDS description records each ("@.KMD" only: the commands read the
// description file, not the pictures). One description in a hundred holds
// "harbour"; the others are ordinary texts, a few in Windows-1252 and UTF-8.
// usage: make_desc_tree ROOT FOLDERS RECORDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s ROOT FOLDERS RECORDS\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const int folders = atoi(argv[2]);
    const int records = atoi(argv[3]);
    mkdir(root.c_str(), 0755);
    const char *texts[] = {"Evening light over the old town", "caf\xE9 on the corner, summer",
        "\xE6\x97\xA5\xE6\x9C\xAC trip, day two", "Family at the lake", "Snow in the garden"};
    char rec[513];
    for (int f = 0; f < folders; ++f) {
        std::string dir = folders == 1 ? root : root + "/" + std::to_string(f / 100) + "/" + std::to_string(f);
        if (folders > 1) {
            mkdir((root + "/" + std::to_string(f / 100)).c_str(), 0755);
            mkdir(dir.c_str(), 0755);
        }
        FILE *out = fopen((dir + "/@.KMD").c_str(), "wb");
        if (!out)
            return 1;
        for (int i = 0; i < records; ++i) {
            memset(rec, 0, sizeof rec);
            const std::string name = "IMG_" + std::to_string(i) + ".jpg";
            std::string desc = texts[(i + f) % 5];
            if (i % 100 == 7)
                desc += " by the harbour";
            rec[0] = char(name.size());
            memcpy(rec + 1, name.data(), name.size());
            rec[256] = char(desc.size());
            memcpy(rec + 257, desc.data(), desc.size());
            fwrite(rec, 1, sizeof rec, out);
        }
        fclose(out);
    }
    return 0;
}
