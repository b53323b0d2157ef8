// Makes the 3D view's own model artwork (resources of the flight views):
// a sailplane, a hang glider and a paraglider as ".ddd" text models with
// their ".qzg" descriptions, and the windsock exported as ".3DS" through
// the scene exporter. Run once when the artwork changes:
//   make_models program/flightviews/resources/models
// Scene axes of the models: x along the span, y forward, z up, in metres.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <array>
#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct TColor {
  int r, g, b;
};
struct TTri {
  int a, b, c;
  TColor color;
};

struct TMesh {
  std::vector<std::array<double, 3>> v;
  std::vector<TTri> t;

  int Add(double x, double y, double z) {
    v.push_back({x, y, z});
    return static_cast<int>(v.size()) - 1;
  }
  void Tri(int a, int b, int c, TColor color) { t.push_back({a, b, c, color}); }
  void Quad(int a, int b, int c, int d, TColor color) {
    Tri(a, b, c, color);
    Tri(a, c, d, color);
  }
  // A tube along y through rings (y, radius, z of the centre), `sides` corners.
  void Tube(const std::vector<std::array<double, 3>>& rings, int sides, TColor color, double flatten = 1.0) {
    std::vector<std::vector<int>> ids;
    for (const auto& ring : rings) {
      std::vector<int> row;
      for (int s = 0; s < sides; ++s) {
        const double a = 2 * kPi * s / sides;
        row.push_back(Add(ring[1] * std::cos(a), ring[0], ring[2] + ring[1] * std::sin(a) * flatten));
      }
      ids.push_back(row);
    }
    for (size_t r = 0; r + 1 < ids.size(); ++r)
      for (int s = 0; s < sides; ++s) {
        const int s1 = (s + 1) % sides;
        Quad(ids[r][size_t(s)], ids[r][size_t(s1)], ids[r + 1][size_t(s1)], ids[r + 1][size_t(s)], color);
      }
  }
  // A box between two corners.
  void Box(double x0, double y0, double z0, double x1, double y1, double z1, TColor color) {
    int c[8];
    for (int i = 0; i < 8; ++i) c[i] = Add(i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : z0);
    Quad(c[0], c[1], c[3], c[2], color);
    Quad(c[4], c[5], c[7], c[6], color);
    Quad(c[0], c[1], c[5], c[4], color);
    Quad(c[2], c[3], c[7], c[6], color);
    Quad(c[0], c[2], c[6], c[4], color);
    Quad(c[1], c[3], c[7], c[5], color);
  }
};

// The text model: a vertex line holds a, b, c with x = b, y = a, z = -c.
bool WriteDdd(const QString& path, const QString& name, const TMesh& m) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  out << name << "\r\n1\r\n0\r\nVolantis\r\nmetres\r\n0 0\r\n" << m.v.size() << "\r\n";
  const auto num = [](double x) { return QString::number(x, 'f', 3); };
  for (const auto& p : m.v) out << num(p[1]) << ' ' << num(p[0]) << ' ' << num(-p[2] + 0.0) << "\r\n";
  out << m.t.size() << "\r\n";
  for (const TTri& t : m.t)
    out << "3 " << t.a << ' ' << t.b << ' ' << t.c << " 0 1 1.0 " << t.color.r << ' ' << t.color.g << ' '
        << t.color.b << " 0\r\n";
  out << "0\r\n0\r\n";
  return true;
}

bool WriteQzg(const QString& path, const QString& name, const QString& model) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  out << "Name=" << name << "\r\nFile=" << model << "\r\nAuthor=Volantis\r\n";
  return true;
}

constexpr TColor kWhite{236, 238, 240}, kRed{210, 30, 30}, kCanopy{40, 60, 90}, kGrey{120, 120, 120},
    kOrange{240, 140, 20}, kYellow{250, 210, 30}, kBlue{30, 70, 200}, kSkin{60, 60, 70};

TMesh Sailplane() {
  TMesh m;
  // Fuselage: nose, cockpit, wing root, tail boom.
  m.Tube({{3.2, 0.02, 0.0}, {2.6, 0.32, 0.0}, {1.6, 0.42, 0.05}, {0.4, 0.38, 0.05}, {-1.0, 0.22, 0.05},
          {-3.6, 0.10, 0.1}, {-4.1, 0.06, 0.15}},
         8, kWhite);
  // Canopy bubble on top of the cockpit.
  m.Tube({{2.5, 0.05, 0.3}, {1.9, 0.25, 0.38}, {1.1, 0.24, 0.38}, {0.6, 0.05, 0.36}}, 8, kCanopy, 0.6);
  // Wings with a little dihedral; red tips.
  for (int side : {-1, 1}) {
    const int r0 = m.Add(0, 0.55, 0.25), r1 = m.Add(0, -0.35, 0.25);
    const int m0 = m.Add(side * 6.0, 0.35, 0.55), m1 = m.Add(side * 6.0, -0.15, 0.55);
    const int t0 = m.Add(side * 7.5, 0.25, 0.65), t1 = m.Add(side * 7.5, -0.05, 0.65);
    m.Quad(r0, m0, m1, r1, kWhite);
    m.Quad(m0, t0, t1, m1, kRed);
  }
  // T-tail: fin and stabiliser.
  const int f0 = m.Add(0, -3.4, 0.1), f1 = m.Add(0, -4.15, 0.1), f2 = m.Add(0, -4.2, 1.2), f3 = m.Add(0, -3.8, 1.2);
  m.Quad(f0, f1, f2, f3, kWhite);
  const int s0 = m.Add(-1.4, -3.75, 1.2), s1 = m.Add(1.4, -3.75, 1.2), s2 = m.Add(1.4, -4.25, 1.2),
            s3 = m.Add(-1.4, -4.25, 1.2);
  m.Quad(s0, s1, s2, s3, kRed);
  return m;
}

TMesh HangGlider() {
  TMesh m;
  // Delta wing: nose, tips and keel end, both halves a little raised at the tips.
  const int nose = m.Add(0, 1.6, 0), keel = m.Add(0, -1.4, 0.05);
  for (int side : {-1, 1}) {
    const int tip = m.Add(side * 5.2, -1.2, 0.35), mid = m.Add(side * 2.2, -1.5, 0.15);
    m.Tri(nose, tip, mid, side < 0 ? kOrange : kYellow);
    m.Tri(nose, mid, keel, side < 0 ? kYellow : kOrange);
  }
  // Control frame and pilot below the keel.
  const int apex = m.Add(0, 0.2, -0.05), bl = m.Add(-0.8, 0.5, -1.6), br = m.Add(0.8, 0.5, -1.6);
  m.Tri(apex, bl, br, kGrey);
  m.Box(-0.2, -1.1, -1.45, 0.2, 0.6, -1.15, kBlue);
  return m;
}

TMesh Paraglider() {
  TMesh m;
  // Canopy: an arc of cells, alternating colours, the tips bent down.
  const int cells = 12;
  const double halfSpan = 5.5, height = 7.0, lead = 1.2, trail = -1.4;
  std::vector<int> front, back;
  for (int k = 0; k <= cells; ++k) {
    const double a = -kPi / 2.6 + (kPi / 1.3) * k / cells;  // arc angle
    const double x = halfSpan * std::sin(a) / std::sin(kPi / 2.6);
    const double z = height - 2.2 * (1 - std::cos(a)) / (1 - std::cos(kPi / 2.6));
    const double chord = 1 - 0.35 * std::abs(std::sin(a));
    front.push_back(m.Add(x, lead * chord, z));
    back.push_back(m.Add(x, trail * chord, z + 0.1));
  }
  for (int k = 0; k < cells; ++k)
    m.Quad(front[size_t(k)], front[size_t(k + 1)], back[size_t(k + 1)], back[size_t(k)], k % 2 ? kRed : kYellow);
  // Lines as thin triangles from the harness to the canopy's ends and middle.
  const int harness = m.Add(0, 0, 0.6);
  for (int k : {0, cells / 2, cells}) m.Tri(harness, front[size_t(k)], back[size_t(k)], kGrey);
  m.Box(-0.25, -0.4, 0.0, 0.25, 0.4, 0.6, kSkin);
  return m;
}

// The windsock: a pole and a striped sleeve that points along -y (down
// the wind that comes from +y), in its own units (about ten across).
bool WriteWindSock(const QString& path) {
  struct TPart {
    TMesh mesh;
    TColor color;
    const char* name;
  };
  std::vector<TPart> parts;
  TMesh pole;
  pole.Box(-0.15, -0.15, -6.0, 0.15, 0.15, 0.6, kGrey);
  parts.push_back({pole, kGrey, "Pole"});
  TMesh red, white;
  const int segments = 5, sides = 12;
  for (int s = 0; s < segments; ++s) {
    TMesh& m = s % 2 ? white : red;
    const double y0 = -0.2 - 1.4 * s, y1 = y0 - 1.4, r0 = 1.0 - 0.12 * s, r1 = r0 - 0.12;
    m.Tube({{y0, r0, 0.0}, {y1, r1, -0.15}}, sides, s % 2 ? kWhite : kRed);
  }
  parts.push_back({red, kRed, "SockRed"});
  parts.push_back({white, kWhite, "SockWhite"});

  aiScene scene;
  scene.mRootNode = new aiNode("WindSock");
  scene.mNumMeshes = scene.mNumMaterials = static_cast<unsigned>(parts.size());
  scene.mMeshes = new aiMesh*[parts.size()];
  scene.mMaterials = new aiMaterial*[parts.size()];
  scene.mRootNode->mNumMeshes = static_cast<unsigned>(parts.size());
  scene.mRootNode->mMeshes = new unsigned[parts.size()];
  for (size_t p = 0; p < parts.size(); ++p) {
    const TMesh& src = parts[p].mesh;
    auto* mesh = new aiMesh();
    mesh->mName = parts[p].name;
    mesh->mMaterialIndex = static_cast<unsigned>(p);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = static_cast<unsigned>(src.v.size());
    mesh->mVertices = new aiVector3D[src.v.size()];
    for (size_t i = 0; i < src.v.size(); ++i)
      mesh->mVertices[i] = aiVector3D(float(src.v[i][0]), float(src.v[i][1]), float(src.v[i][2]));
    mesh->mNumFaces = static_cast<unsigned>(src.t.size());
    mesh->mFaces = new aiFace[src.t.size()];
    for (size_t i = 0; i < src.t.size(); ++i) {
      aiFace& f = mesh->mFaces[i];
      f.mNumIndices = 3;
      f.mIndices = new unsigned[3]{unsigned(src.t[i].a), unsigned(src.t[i].b), unsigned(src.t[i].c)};
    }
    scene.mMeshes[p] = mesh;
    auto* material = new aiMaterial();
    const aiString name(std::string("Mat") + parts[p].name);
    material->AddProperty(&name, AI_MATKEY_NAME);
    const aiColor3D diffuse(parts[p].color.r / 255.0f, parts[p].color.g / 255.0f, parts[p].color.b / 255.0f);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    scene.mMaterials[p] = material;
    scene.mRootNode->mMeshes[p] = static_cast<unsigned>(p);
  }
  Assimp::Exporter exporter;
  if (exporter.Export(&scene, "3ds", path.toStdString()) != aiReturn_SUCCESS) {
    std::fprintf(stderr, "make_models: %s\n", exporter.GetErrorString());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_models <folder>\n");
    return 2;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(dir);
  const auto at = [&](const char* name) { return dir + QLatin1Char('/') + QLatin1String(name); };
  const bool ok = WriteDdd(at("glider.ddd"), QStringLiteral("Sailplane"), Sailplane()) &&
                  WriteQzg(at("glider.qzg"), QStringLiteral("Sailplane"), QStringLiteral("glider.ddd")) &&
                  WriteDdd(at("hglider.ddd"), QStringLiteral("Hang glider"), HangGlider()) &&
                  WriteQzg(at("hglider.qzg"), QStringLiteral("Hang glider"), QStringLiteral("hglider.ddd")) &&
                  WriteDdd(at("pglider.ddd"), QStringLiteral("Paraglider"), Paraglider()) &&
                  WriteQzg(at("pglider.qzg"), QStringLiteral("Paraglider"), QStringLiteral("pglider.ddd")) &&
                  WriteWindSock(at("windsock.3DS"));
  return ok ? 0 : 1;
}
