// Renders screens of the game headless and writes them as PNG files: the README's screenshot
// and the pictures we look at when checking how the game looks.
//   wynball_shot OUTDIR [scene ...]
// Scenes: menu, ground, sky, goal, corner, pointers, effects, broomboard, highscore, nameentry,
// padentry (a name typed with a pad), help, menuquit (the pad's Back asks), credits, pause.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/png.h"
#include "shell/form.h"

namespace {

using namespace wv;
namespace fs = std::filesystem;

struct Shot {
  std::unique_ptr<TForm1> form;
  uint32_t now = 100000;
  TKeyFlags held{};

  Shot() {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    o.clock = [this] { return now; };
    o.seeded = true;
    o.seed = 20261212;
    form = std::make_unique<TForm1>(o);
    form->DXInput.KeyboardSource = [this](TKeyFlags& k) { k = held; };
    form->Load();
    form->DXTimerTimer(1);  // start-up frame: the menu
  }
  // Frames at 60 per second: the clock advances so the frame rate is measured.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      now += 16 + (i % 3 == 0 ? 1 : 0);
      form->DXTimer.Idle();
      form->Timer.Poll();
    }
  }
  void Hold(std::initializer_list<int> keys) {
    held.fill(false);
    for (int k : keys) held[size_t(k)] = true;
  }
  void StartRound() {
    form->GameMenue->Selected = 1;
    form->FormKeyDown(VK_RETURN);
    Frames(70);  // a measured frame rate
  }
  bool Save(const std::string& path) {
    return WritePng(path, TDXDraw::kWidth, TDXDraw::kHeight, form->DXDraw.ScreenRgb());
  }
};

bool Render(const std::string& scene, const std::string& path) {
  Shot s;
  TForm1& f = *s.form;
  if (scene == "menu") {
    f.FormKeyDown(VK_DOWN);
    f.FormKeyDown(VK_UP);
  } else if (scene == "ground" || scene == "effects" || scene == "pause") {
    s.StartRound();
    s.Hold({VK_RIGHT});
    s.Frames(40);
    s.Hold({});
    s.Frames(scene == "ground" ? 5 : 1);
    if (scene == "effects") {
      f.GameFlyer->Blood.Spawn(8, -3);
      f.GameBalls->Burst.Start();
      s.Frames(6);
    }
    if (scene == "pause") {
      f.FormKeyDown(VK_F3);
      f.FormKeyDown(VK_F4);
      s.now += 3000;
      s.Frames(2);
    }
  } else if (scene == "sky") {
    s.StartRound();
    s.Hold({VK_UP, VK_LEFT});
    s.Frames(200);
    s.Hold({});
    s.Frames(2);
  } else if (scene == "goal") {
    s.StartRound();
    f.GameFlyer->X = 1985;
    f.GameFlyer->Y = 1000;
    auto& orb = f.GameBalls->Balls[3];
    orb.X = 2150, orb.Y = 1050;
    f.GameBalls->Balls[2].X = 1900, f.GameBalls->Balls[2].Y = 930;
    s.Frames(1);
  } else if (scene == "corner") {
    s.StartRound();
    f.GameFlyer->X = 3900;
    f.GameFlyer->Y = 1900;
    s.Hold({VK_RIGHT, VK_UP});
    s.Frames(3);
  } else if (scene == "pointers") {
    s.StartRound();
    f.GameFlyer->X = 700;
    f.GameFlyer->Y = 300;
    f.GameBalls->Balls[3].X = 900, f.GameBalls->Balls[3].Y = 1700;
    s.Frames(1);
  } else if (scene == "broomboard") {
    s.StartRound();
    s.Hold({'X'});
    s.Frames(1);
    s.Hold({VK_RIGHT, VK_UP});
    s.Frames(50);
  } else if (scene == "highscore") {
    f.GameMenue->Selected = 2;
    f.FormKeyDown(VK_RETURN);
    s.Frames(2);
  } else if (scene == "nameentry") {
    s.StartRound();
    f.Score = 130;
    s.Hold({VK_ESCAPE});
    s.Frames(1);
    s.Hold({});
    for (char c : std::string("FLINKE HEXE")) f.FormKeyDown(uint16_t(c));
    s.Frames(2);
  } else if (scene == "padentry") {
    s.StartRound();
    f.Score = 130;
    s.Hold({VK_ESCAPE});
    s.Frames(1);
    s.Hold({});
    for (TPadButton b : {TPadButton::Up, TPadButton::Up, TPadButton::South, TPadButton::Down, TPadButton::Right,
                         TPadButton::Up, TPadButton::Up})
      f.FormPadButton(b);
    s.Frames(2);
  } else if (scene == "help") {
    f.FormKeyDown(VK_F1);
    f.FormKeyDown(VK_DOWN);
    f.FormKeyDown(VK_LEFT);  // the effects softer: the line at the bottom says so
  } else if (scene == "menuquit") {
    f.FormPadButton(TPadButton::Back);
  } else if (scene == "credits") {
    f.GameMenue->Selected = 3;
    f.FormKeyDown(VK_RETURN);
    for (int i = 0; i < 330; ++i) {
      s.now += 40;
      f.DXTimer.Idle();
    }
  } else {
    std::fprintf(stderr, "unknown scene %s\n", scene.c_str());
    return false;
  }
  return s.Save(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wynball_shot OUTDIR [scene ...]\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[1]);
  fs::create_directories(out);
  std::vector<std::string> scenes(argv + 2, argv + argc);
  if (scenes.empty())
    scenes = {"menu", "ground", "sky", "goal", "corner", "pointers", "effects", "broomboard", "highscore", "nameentry",
              "padentry", "help", "menuquit", "credits", "pause"};
  // Work in a scratch folder so no real highscore file is touched.
  const fs::path scratch = fs::temp_directory_path() / ("wynball-shot-" + std::to_string(getpid()));
  fs::create_directories(scratch);
  fs::current_path(scratch);
  {  // a silent tune, so the music opens as it does beside the real program
    std::ofstream midi("wt.mid", std::ios::binary);
    const unsigned char tune[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                                  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    midi.write(reinterpret_cast<const char*>(tune), sizeof tune);
  }
  int status = 0;
  for (const std::string& scene : scenes) {
    const std::string path = (out / (scene + ".png")).string();
    if (!Render(scene, path)) status = 1;
    else std::printf("%s\n", path.c_str());
  }
  fs::current_path(out);
  fs::remove_all(scratch);
  return status;
}
