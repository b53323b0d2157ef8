/*
 * Draws the 3D flight scene with OpenGL. T3dGlWidget owns the per-context GPU state. Its Upload
 * copies the scene's ground, track colours and airspace into that state when the scene's matching
 * generation changes, or when the ground detail changes. It then draws sky, ground, gliders with
 * their markers, tracks and airspace in that order, followed by the windsock inset and the
 * QPainter labels. TViewer3d owns the scene and shows either the GL widget or a failure label in a
 * stacked layout. It turns mouse drags, the wheel and a 100 ms timer into camera and time changes,
 * and asks the widget to repaint after them. A graphics failure at any stage switches the stack to
 * the label.
 */
#include "flightviews/viewer3d.h"

#include <GL/glu.h>

#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPainter>
#include <QStackedLayout>
#include <QVector3D>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/setting.h"
#include "flights/flight.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// vWorld carries the world position so the fragment shader can derive a face normal from its
// screen-space derivatives.
const char* kVertexShader = R"(
attribute vec3 aPos;
attribute vec4 aColor;
attribute vec2 aUv;
uniform mat4 uViewProj;
uniform mat4 uModel;
varying vec4 vColor;
varying vec2 vUv;
varying vec3 vWorld;
void main() {
  vColor = aColor;
  vUv = aUv;
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  gl_Position = uViewProj * w;
}
)";

// Modes: 0 the vertex colour, 1 the texture, 2 the colour shaded by the
// face's slope (the scene has no lights; this keeps shapes readable).
const char* kFragmentShader = R"(
uniform sampler2D uTex;
uniform int uMode;
varying vec4 vColor;
varying vec2 vUv;
varying vec3 vWorld;
void main() {
  vec4 c = vColor;
  if (uMode == 1) c = vec4(texture2D(uTex, vUv).rgb, vColor.a);
  if (uMode != 0) {
    vec3 n = normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    float l = 0.62 + 0.38 * abs(dot(n, normalize(vec3(0.35, 0.45, 0.82))));
    c.rgb *= l;
  }
  gl_FragColor = c;
}
)";

// The colour is packed with red in the lowest byte. For example, 0x0000FF gives (1, 0, 0) and
// 0xFF0000 gives (0, 0, 1).
QVector4D Rgba(uint32_t bgr, float alpha = 1) {
  return {(bgr & 0xFF) / 255.0f, ((bgr >> 8) & 0xFF) / 255.0f, ((bgr >> 16) & 0xFF) / 255.0f, alpha};
}

// A unit sphere (radius 0.5, as the stand-in for a missing model).
void MakeSphere(std::vector<float>& xyz, std::vector<uint32_t>& indices) {
  // Eleven rings of 17 vertices are built, with the first column repeated at the seam. That gives
  // 187 vertices and 10 × 16 × 2 = 320 triangles; the z axis runs through the poles.
  const int stacks = 10, slices = 16;
  for (int i = 0; i <= stacks; ++i) {
    const double phi = kPi * i / stacks;
    for (int j = 0; j <= slices; ++j) {
      const double theta = 2 * kPi * j / slices;
      xyz.push_back(float(0.5 * std::sin(phi) * std::cos(theta)));
      xyz.push_back(float(0.5 * std::sin(phi) * std::sin(theta)));
      xyz.push_back(float(0.5 * std::cos(phi)));
    }
  }
  for (int i = 0; i < stacks; ++i)
    for (int j = 0; j < slices; ++j) {
      // a is a vertex on ring i and b is the same column on ring i + 1. The quad between them and
      // their right neighbours becomes two triangles.
      const uint32_t a = uint32_t(i * (slices + 1) + j), b = a + uint32_t(slices + 1);
      indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
}

// Cap triangles of an outline through the platform's tessellator, which
// copes with concave and self-touching outlines.
struct TTessOut {
  // The corners keep the coordinates that gluTessVertex points at alive until the polygon ends.
  std::vector<std::array<double, 3>> corners;
  std::vector<float> tris;  // x, y per corner
  // New vertices made where edges cross are each held in their own allocation, so the pointer
  // handed back to GLU stays valid as the vector grows.
  std::vector<std::unique_ptr<std::array<double, 3>>> extra;
};
// Only x and y are kept, because the caller adds the height of each cap.
void GLAPIENTRY TessVertex(void* data, void* user) {
  auto* out = static_cast<TTessOut*>(user);
  const auto* p = static_cast<const double*>(data);
  out->tris.push_back(float(p[0]));
  out->tris.push_back(float(p[1]));
}
// No begin callback is registered and tris is read as plain triangles, so GLU must not emit fans
// or strips.
void GLAPIENTRY TessEdge(GLboolean, void*) {}  // forces plain triangles
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* user) {
  auto* o = static_cast<TTessOut*>(user);
  o->extra.push_back(std::make_unique<std::array<double, 3>>(std::array<double, 3>{coords[0], coords[1], coords[2]}));
  *out = o->extra.back()->data();
}
std::vector<float> Tessellate(const std::vector<T3dPoint>& outline) {
  TTessOut out;
  GLUtesselator* tess = gluNewTess();
  // Without a tessellator the prism simply gets no caps.
  if (!tess) return {};
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&TessVertex));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&TessEdge));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&TessCombine));
  // With the nonzero rule, an outline that crosses or touches itself is still filled.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  out.corners.reserve(outline.size());
  // z is 0 because the outline lies flat here.
  for (const T3dPoint& p : outline) out.corners.push_back({p.x, p.y, 0});
  gluTessBeginPolygon(tess, &out);
  gluTessBeginContour(tess);
  for (auto& c : out.corners) gluTessVertex(tess, c.data(), c.data());
  gluTessEndContour(tess);
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  // The result holds x, y pairs, three pairs per triangle.
  return out.tris;
}

}  // namespace

// What lives on the graphics card or is prepared for it, per context.
struct T3dGlWidget::TGpu {
  QOpenGLShaderProgram program;
  std::vector<std::unique_ptr<QOpenGLTexture>> textures;
  // These are the scene generations last copied. Upload rebuilds a part whenever the scene's
  // counter differs from the stored one.
  uint64_t ground = ~0ull, tracks = ~0ull, airspace = ~0ull;
  // Ground: one triangle list per texture (or one without).
  struct TPatch {
    std::vector<float> xyz, uv;
    // A texture of -1 means no texture; such a patch is drawn in a flat colour shaded by slope.
    int texture = -1;
  };
  std::vector<TPatch> patches;
  std::vector<int> detail;  // the ground tiles' cells the patches were made with
  std::vector<std::vector<float>> trackRgba;  // per item
  struct TPrismGl {
    std::vector<float> walls, caps;  // xyz triangles
    QVector4D rgba;
    QVector3D centre;
  };
  std::vector<TPrismGl> prisms;
  std::vector<float> sphereXyz;
  std::vector<uint32_t> sphereIdx;
  // These are the attribute locations in the linked program, filled by initializeGL.
  int aPos = -1, aColor = -1, aUv = -1;
};

// When set, GraphicsAvailable and initializeGL both report that no graphics are available.
bool& T3dGlWidget::ForceFailure() {
  static bool force = false;
  return force;
}

T3dGlWidget::T3dGlWidget(TViewer3d& viewer, QWidget* parent) : QOpenGLWidget(parent), FViewer(viewer) {
  setObjectName(QStringLiteral("SceneViewer"));
  setCursor(Qt::PointingHandCursor);
  // With tracking off, moves reach mouseMoveEvent only while a button is held.
  setMouseTracking(false);
  // The right button drags the camera, so it must not open a menu.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

T3dGlWidget::~T3dGlWidget() {
  // The context goes with the base class; its signal must not reach this
  // half-destroyed widget.
  QObject::disconnect(FContextGone);
  // Deleting the program and textures issues GL calls, so the context is made current first.
  // Without a GPU state or a context there is nothing to release.
  if (FGpu && context()) {
    makeCurrent();
    ReleaseGpu();
    doneCurrent();
  }
}

// Dropping TGpu deletes the shader program and every texture. Callers make the context current
// around it.
void T3dGlWidget::ReleaseGpu() { FGpu.reset(); }

// FFailed stops paintGL for good, and the signal makes the viewer show the failure label.
void T3dGlWidget::Fail() {
  FFailed = true;
  FGpu.reset();
  Q_EMIT GraphicsFailed();
}

void T3dGlWidget::initializeGL() {
  // A missing or invalid context is handled like a forced failure.
  if (ForceFailure() || !context() || !context()->isValid()) {
    Fail();
    return;
  }
  initializeOpenGLFunctions();
  FGpu = std::make_unique<TGpu>();
  auto& p = FGpu->program;
  if (!p.addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
      !p.addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) || !p.link()) {
    Fail();
    return;
  }
  FGpu->aPos = p.attributeLocation("aPos");
  FGpu->aColor = p.attributeLocation("aColor");
  FGpu->aUv = p.attributeLocation("aUv");
  MakeSphere(FGpu->sphereXyz, FGpu->sphereIdx);
  // When the context goes away, its GPU objects are freed while it is still current. A later
  // initializeGL then builds a fresh TGpu whose generations start over, so everything is uploaded
  // again.
  FContextGone = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    ReleaseGpu();
    doneCurrent();
  });
}

// The viewport is set in every paintGL from the size and the device pixel ratio, so nothing is
// needed here.
void T3dGlWidget::resizeGL(int, int) {}

void T3dGlWidget::showEvent(QShowEvent* e) {
  QOpenGLWidget::showEvent(e);
  // A platform without OpenGL never calls initializeGL: once shown, a
  // widget that is still not valid has no graphics.
  QTimer::singleShot(0, this, [this] {
    if (!FFailed && isVisible() && !isValid()) Fail();
  });
}

// This expects FGpu to exist and the context to be current, which paintGL ensures.
void T3dGlWidget::Upload(const QVector3D& eye) {
  TGpu& g = *FGpu;
  const TScene3D& s = FViewer.Scene();
  const T3dMapping& map = s.Mapping();
  // A new ground generation rebuilds every texture. Clearing the patches forces the meshes to be
  // rebuilt below even when the detail is unchanged.
  if (g.ground != s.GroundGeneration) {
    g.ground = s.GroundGeneration;
    g.textures.clear();
    for (const QImage& image : s.Textures()) {
      // A null image keeps its index as a null texture, so tile texture numbers still line up with
      // g.textures.
      if (image.isNull()) {
        g.textures.push_back(nullptr);
        continue;
      }
      auto texture = std::make_unique<QOpenGLTexture>(image.convertToFormat(QImage::Format_RGBA8888),
                                                      QOpenGLTexture::GenerateMipMaps);
      texture->setMinificationFilter(QOpenGLTexture::LinearMipMapLinear);
      texture->setMagnificationFilter(QOpenGLTexture::Linear);
      texture->setWrapMode(QOpenGLTexture::ClampToEdge);
      g.textures.push_back(std::move(texture));
    }
    g.detail.clear();
    g.patches.clear();
  }
  // The ground's tiles get their detail from the eye; the meshes are made
  // again only when some tile's detail changed.
  std::vector<int> detail;
  // The detail stays empty without relief or without heights, which selects the flat plate below.
  if (s.Relief() && !s.Heights().empty()) detail = s.TerrainDetail({eye.x(), eye.y(), eye.z()});
  if (g.patches.empty() || detail != g.detail) {
    g.detail = detail;
    g.patches.clear();
    if (!detail.empty()) {
      const int t = s.TerrainTilesPerSide();
      // There is one slot per texture plus a last slot for untextured tiles, and tiles sharing a
      // texture share one patch. For example, with 3 textures, a tile naming texture 5 or a null
      // texture goes to slot 3.
      std::vector<int> patchOf(g.textures.size() + 1, -1);
      for (int c = 0; c < t; ++c)
        for (int r = 0; r < t; ++r) {
          const int texture = s.TextureOfTile(c, r);
          const bool textured = texture >= 0 && size_t(texture) < g.textures.size() && g.textures[size_t(texture)];
          const size_t slot = textured ? size_t(texture) : g.textures.size();
          if (patchOf[slot] < 0) {
            patchOf[slot] = int(g.patches.size());
            g.patches.push_back({});
            g.patches.back().texture = textured ? texture : -1;
          }
          TGpu::TPatch& patch = g.patches[size_t(patchOf[slot])];
          // Each tile's mesh at the chosen detail goes into the arrays of its texture's patch.
          s.TerrainTileMesh(c, r, detail, patch.xyz, patch.uv);
        }
    } else {
      // The plate: one square under one texture.
      TGpu::TPatch patch;
      // The plate uses texture 0 when it exists.
      patch.texture = !g.textures.empty() && g.textures[0] ? 0 : -1;
      // With relief but no heights, the plate lies at the ground height at the origin.
      const float z = s.Relief() ? s.GroundAt(0, 0) : s.PlateZ(), size = float(map.Size);
      // These are two triangles, (0,0)-(s,0)-(s,s) and (0,0)-(s,s)-(0,s). The v coordinate is
      // flipped so that the image's top row lies at y = size.
      patch.xyz = {0, 0, z, size, 0, z, size, size, z, 0, 0, z, size, size, z, 0, size, z};
      patch.uv = {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
      g.patches.push_back(std::move(patch));
    }
  }
  if (g.tracks != s.TrackGeneration) {
    g.tracks = s.TrackGeneration;
    // Each item's colour array is rebuilt whole, one RGBA group per colour.
    g.trackRgba.assign(size_t(s.Count()), {});
    for (int i = 0; i < s.Count(); ++i) {
      const T3dItem& item = s.Item(i);
      auto& rgba = g.trackRgba[size_t(i)];
      rgba.reserve(item.Colors.size() * 4);
      for (size_t k = 0; k < item.Colors.size(); ++k) {
        // Colours without a matching alpha are opaque.
        const QVector4D c = Rgba(item.Colors[k], k < item.Alpha.size() ? item.Alpha[k] : 1.0f);
        rgba.insert(rgba.end(), {c.x(), c.y(), c.z(), c.w()});
      }
    }
  }
  if (g.airspace != s.AirspaceGeneration) {
    g.airspace = s.AirspaceGeneration;
    g.prisms.clear();
    for (const T3dPrism& p : s.Prisms()) {
      TGpu::TPrismGl gl;
      gl.rgba = QVector4D(p.Rgba[0], p.Rgba[1], p.Rgba[2], p.Rgba[3]);
      const size_t n = p.Outline.size();
      QVector3D sum;
      for (size_t k = 0; k < n; ++k) {
        // Each edge becomes two wall triangles from Bottom to Top. The last edge wraps to corner
        // 0, which closes the outline.
        const T3dPoint &a = p.Outline[k], &b = p.Outline[(k + 1) % n];
        gl.walls.insert(gl.walls.end(), {a.x, a.y, p.Bottom, b.x, b.y, p.Bottom, b.x, b.y, p.Top,
                                         a.x, a.y, p.Bottom, b.x, b.y, p.Top, a.x, a.y, p.Top});
        // The centre is the mean of the corners at mid height and is used to sort prisms from back
        // to front.
        sum += QVector3D(a.x, a.y, (p.Bottom + p.Top) / 2);
      }
      // An empty outline leaves the centre at zero instead of dividing by zero.
      gl.centre = n ? sum / float(n) : sum;
      const std::vector<float> cap = Tessellate(p.Outline);
      // The same cap triangles are placed at the bottom and at the top height.
      for (float z : {p.Bottom, p.Top})
        for (size_t k = 0; k + 1 < cap.size(); k += 2) gl.caps.insert(gl.caps.end(), {cap[k], cap[k + 1], z});
      g.prisms.push_back(std::move(gl));
    }
  }
}

void T3dGlWidget::paintGL() {
  // Nothing is drawn after a failure or before initializeGL has built the GPU state.
  if (FFailed || !FGpu) return;
  TScene3D& s = FViewer.Scene();
  const qreal dpr = devicePixelRatioF();
  // Sizes are at least 1 pixel, so the aspect ratio below never divides by zero.
  const int w = std::max(1, int(width() * dpr)), h = std::max(1, int(height() * dpr));
  glViewport(0, 0, w, h);
  const QVector4D bg = Rgba(s.Background());
  glClearColor(bg.x(), bg.y(), bg.z(), 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Camera: the target plus the camera's offset, turned with the glider
  // while the camera is fixed to it.
  T3dVector cam = s.CameraOffset();
  // An offset of zero would put the eye on the target and make lookAt degenerate, so a tiny offset
  // along -y is used.
  if (std::hypot(cam.x, cam.y, cam.z) < 1e-6) cam = {0, -1e-3, 0};
  const QVector3D target(s.Target.x, s.Target.y, s.Target.z);
  const QVector3D eye = target + QVector3D(float(cam.x), float(cam.y), float(cam.z));
  const double dist = std::hypot(cam.x, cam.y, cam.z);
  QMatrix4x4 proj, view;
  // Focal length 150 sees about 90° across the width.
  const double halfW = std::atan(150.0 / std::max(1.0, s.FocalLength));
  // The vertical angle follows from the aspect ratio. At 800 × 600 with focal length 150 this is 2
  // × atan(0.75), about 73.7°.
  const double vfov = 2 * std::atan(std::tan(halfW) * h / w) * 180 / kPi;
  // The near plane is 1% of the distance, clamped to 0.0005–1, and the far plane is at least 10000
  // or four times the distance. For example, a distance of 50 gives near 0.5 and far 10000.
  proj.perspective(float(vfov), float(w) / float(h), float(std::clamp(dist * 0.01, 0.0005, 1.0)),
                   float(std::max(10000.0, dist * 4)));
  view.lookAt(eye, target, QVector3D(0, 0, 1));
  // The matrix is kept so that DrawHud can project the labels with the same camera.
  FLastViewProj = proj * view;
  Upload(eye);
  DrawScene(FLastViewProj, eye);

  // The windsock in its own small view at the top left, turned as the
  // scene is seen.
  if (s.WindSockShown() && s.WindSock()) {
    const int box = int(120 * dpr);
    // The inset is a 120-pixel square, 20 pixels from the left and 10 from the top. GL counts y
    // from the bottom, hence h - 10 - box.
    glViewport(int(20 * dpr), h - int(10 * dpr) - box, box, box);
    // Clearing only the depth lets the inset draw over the scene while the scene's colours stay.
    glClear(GL_DEPTH_BUFFER_BIT);
    QMatrix4x4 p2, v2, m2;
    p2.perspective(40, 1, 1, 200);
    QVector3D dir(float(cam.x), float(cam.y), float(cam.z));
    dir.normalize();
    // The small camera looks from the main camera's direction at distance 30, so the sock is seen
    // from the same side as the scene.
    v2.lookAt(dir * 30, QVector3D(0, 0, 0), QVector3D(0, 0, 1));
    m2.rotate(-s.WindSockDeg(), 0, 0, 1);
    auto& prog = FGpu->program;
    prog.bind();
    prog.setUniformValue("uViewProj", p2 * v2);
    prog.setUniformValue("uModel", m2);
    prog.setUniformValue("uMode", 2);
    glEnableVertexAttribArray(GLuint(FGpu->aPos));
    glVertexAttribPointer(GLuint(FGpu->aPos), 3, GL_FLOAT, GL_FALSE, 0, s.WindSock()->Vertices.data());
    for (const auto& group : s.WindSock()->Groups) {
      // The per-vertex colour array is off at this point, so each group's colour acts as a
      // constant attribute.
      glVertexAttrib4f(GLuint(FGpu->aColor), group.Rgba[0], group.Rgba[1], group.Rgba[2], 1);
      glDrawElements(GL_TRIANGLES, GLsizei(group.Indices.size()), GL_UNSIGNED_INT, group.Indices.data());
    }
    glDisableVertexAttribArray(GLuint(FGpu->aPos));
    prog.release();
    glViewport(0, 0, w, h);
  }
  // Text is drawn with QPainter after all GL drawing, so it lands on top of the frame.
  DrawHud();
  Q_EMIT FrameRendered();
}

void T3dGlWidget::DrawScene(const QMatrix4x4& viewProj, const QVector3D& eye) {
  TGpu& g = *FGpu;
  TScene3D& s = FViewer.Scene();
  auto& prog = g.program;
  prog.bind();
  prog.setUniformValue("uViewProj", viewProj);
  prog.setUniformValue("uModel", QMatrix4x4());
  prog.setUniformValue("uTex", 0);
  const GLuint aPos = GLuint(g.aPos), aColor = GLuint(g.aColor), aUv = GLuint(g.aUv);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glEnableVertexAttribArray(aPos);
  // Per-vertex colours are switched off and one constant colour is used for the draw calls that
  // follow.
  const auto color = [&](const QVector4D& c) {
    glDisableVertexAttribArray(aColor);
    glVertexAttrib4f(aColor, c.x(), c.y(), c.z(), c.w());
  };

  // Sky: a dome of two bands around the eye, drawn behind everything.
  if (s.SkyVisible()) {
    std::vector<float> xyz, rgba;
    const QVector4D horizon(0.78f, 0.86f, 0.95f, 1), band(0.55f, 0.70f, 0.90f, 1), zenith(0.25f, 0.45f, 0.80f, 1);
    const float r = 5000;
    const float rings[3] = {0, 15, 90};
    const QVector4D colors[3] = {horizon, band, zenith};
    for (int k = 0; k < 2; ++k)
      for (int j = 0; j < 24; ++j) {
        const double a0 = 2 * kPi * j / 24, a1 = 2 * kPi * (j + 1) / 24;
        const auto put = [&](double az, int ring) {
          const double el = rings[ring] * kPi / 180;
          xyz.insert(xyz.end(), {eye.x() + float(r * std::cos(el) * std::cos(az)),
                                 eye.y() + float(r * std::cos(el) * std::sin(az)), eye.z() + float(r * std::sin(el))});
          const QVector4D& c = colors[ring];
          rgba.insert(rgba.end(), {c.x(), c.y(), c.z(), c.w()});
        };
        // put takes the ring index, so k and k + 1 are the lower and upper edges of band k.
        put(a0, k), put(a1, k), put(a1, k + 1);
        put(a0, k), put(a1, k + 1), put(a0, k + 1);
      }
    glDepthMask(GL_FALSE);
    prog.setUniformValue("uMode", 0);
    glEnableVertexAttribArray(aColor);
    glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, xyz.data());
    glVertexAttribPointer(aColor, 4, GL_FLOAT, GL_FALSE, 0, rgba.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(xyz.size() / 3));
    glDepthMask(GL_TRUE);
  }

  // Ground.
  for (const auto& patch : g.patches) {
    const bool textured = patch.texture >= 0;
    prog.setUniformValue("uMode", textured ? 1 : 2);
    // White keeps the texture's colours as they are, and its alpha of 1 keeps the ground opaque.
    color(textured ? QVector4D(1, 1, 1, 1) : QVector4D(0.55f, 0.66f, 0.45f, 1));
    // Unit 0 matches the uTex value set above.
    if (textured) g.textures[size_t(patch.texture)]->bind(0);
    glEnableVertexAttribArray(aUv);
    glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, patch.xyz.data());
    glVertexAttribPointer(aUv, 2, GL_FLOAT, GL_FALSE, 0, patch.uv.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(patch.xyz.size() / 3));
    glDisableVertexAttribArray(aUv);
    if (textured) g.textures[size_t(patch.texture)]->release(0);
  }

  // Gliders and ground markers.
  prog.setUniformValue("uMode", 2);
  for (int i = 0; i < s.Count(); ++i) {
    const T3dItem& item = s.Item(i);
    if (!item.Posed) continue;
    QMatrix4x4 m;
    m.translate(item.Position.x, item.Position.y, item.Position.z);
    // QMatrix4x4 applies these in reverse to the vertices: scale, then bank about y, then pitch
    // about x, then heading about z, then the move to the position.
    m.rotate(-item.HeadingDeg, 0, 0, 1);
    m.rotate(item.PitchDeg, 1, 0, 0);
    m.rotate(item.BankDeg, 0, 1, 0);
    m.scale(float(item.ModelScale));
    prog.setUniformValue("uModel", m);
    // An item without a model is drawn as the sphere in its model colour.
    if (item.Model) {
      glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, item.Model->Vertices.data());
      for (const auto& group : item.Model->Groups) {
        color(QVector4D(group.Rgba[0], group.Rgba[1], group.Rgba[2], 1));
        glDrawElements(GL_TRIANGLES, GLsizei(group.Indices.size()), GL_UNSIGNED_INT, group.Indices.data());
      }
    } else {
      color(Rgba(item.ModelColor));
      glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, g.sphereXyz.data());
      glDrawElements(GL_TRIANGLES, GLsizei(g.sphereIdx.size()), GL_UNSIGNED_INT, g.sphereIdx.data());
    }
    if (s.ShowShadow()) {
      QMatrix4x4 mm;
      mm.translate(item.Marker.x, item.Marker.y, item.Marker.z);
      // The sphere's radius is 0.5, so scaling by twice MarkerRadius gives a marker of exactly
      // that radius.
      mm.scale(float(item.MarkerRadius * 2));
      prog.setUniformValue("uModel", mm);
      color(Rgba(s.ShadowColor()));
      glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, g.sphereXyz.data());
      glDrawElements(GL_TRIANGLES, GLsizei(g.sphereIdx.size()), GL_UNSIGNED_INT, g.sphereIdx.data());
    }
  }
  // Tracks and airspace are in world coordinates, so the model matrix goes back to identity.
  prog.setUniformValue("uModel", QMatrix4x4());

  // See-through parts last: tracks, then airspace from back to front.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  prog.setUniformValue("uMode", 0);
  const double width = s.LineWidth();
  // Widths below 1 use 1, and widths above 10 use 10.
  glLineWidth(float(std::clamp(width >= 1 ? width : 1.0, 1.0, 10.0)));
  for (int i = 0; i < s.Count(); ++i) {
    const T3dItem& item = s.Item(i);
    if (item.Track.size() < 2) continue;
    if (s.ShowShadow()) {
      color(Rgba(s.ShadowColor(), 0.8f));
      glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, item.Shadow.data());
      glDrawArrays(GL_LINE_STRIP, 0, GLsizei(item.Shadow.size()));
    }
    const auto& rgba = g.trackRgba[size_t(i)];
    // Only a colour array with one RGBA group per track point is drawn; any other track is
    // skipped.
    if (rgba.size() / 4 != item.Track.size()) continue;
    glEnableVertexAttribArray(aColor);
    glVertexAttribPointer(aColor, 4, GL_FLOAT, GL_FALSE, 0, rgba.data());
    glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, item.Track.data());
    glDrawArrays(GL_LINE_STRIP, 0, GLsizei(item.Track.size()));
  }
  glDisableVertexAttribArray(aColor);
  std::vector<const TGpu::TPrismGl*> order;
  for (const auto& p : g.prisms) order.push_back(&p);
  // Prisms are sorted farthest first by squared distance to the eye, so blending lays nearer
  // prisms over farther ones. With depth writes off, they do not hide each other.
  std::sort(order.begin(), order.end(), [&](auto* a, auto* b) {
    return (a->centre - eye).lengthSquared() > (b->centre - eye).lengthSquared();
  });
  glDepthMask(GL_FALSE);
  for (const auto* p : order) {
    color(p->rgba);
    glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, p->walls.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(p->walls.size() / 3));
    glVertexAttribPointer(aPos, 3, GL_FLOAT, GL_FALSE, 0, p->caps.data());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(p->caps.size() / 3));
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisableVertexAttribArray(aPos);
  prog.release();
}

void T3dGlWidget::DrawHud() {
  TScene3D& s = FViewer.Scene();
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = painter.font();
  font.setPixelSize(13);
  painter.setFont(font);
  if (s.ShowLabels()) {
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 4, width(), 20), Qt::AlignHCenter | Qt::AlignTop, FViewer.HeadingReadOut());
    for (int i = 0; i < s.Count(); ++i) {
      const T3dItem& item = s.Item(i);
      if (!item.Posed) continue;
      const QVector4D clip = FLastViewProj * QVector4D(item.Position.x, item.Position.y, item.Position.z, 1);
      // A clip w of zero or less means the point is at or behind the eye, so it gets no label.
      if (clip.w() <= 0) continue;
      // This maps normalized device coordinates to logical pixels with y flipped. For example, x/w
      // = 0 gives the middle of the width, and each label sits 6 pixels right and 6 pixels up.
      const double x = (clip.x() / clip.w() + 1) / 2 * width(), y = (1 - clip.y() / clip.w()) / 2 * height();
      painter.drawText(QPointF(x + 6, y - 6), item.Label);
    }
  }
}

void T3dGlWidget::mousePressEvent(QMouseEvent* e) { FViewer.MouseDown(e->position().toPoint(), e->buttons()); }
void T3dGlWidget::mouseMoveEvent(QMouseEvent* e) { FViewer.MouseMove(e->position().toPoint(), e->buttons()); }
void T3dGlWidget::mouseReleaseEvent(QMouseEvent*) { FViewer.MouseUp(); }
void T3dGlWidget::wheelEvent(QWheelEvent* e) {
  // One notch is 120 units. Smaller deltas give 0 and are dropped, not accumulated.
  const int notches = e->angleDelta().y() / 120;
  if (notches != 0) FViewer.Wheel(notches);
  e->accept();
}

// --- TViewer3d

TViewer3d::TViewer3d(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TViewer3d"));
  FStack = new QStackedLayout(this);
  FStack->setContentsMargins(0, 0, 0, 0);
  FFailure = new QLabel(tr("No 3D graphics available"), this);
  FFailure->setAlignment(Qt::AlignCenter);
  // A platform without OpenGL must never show the drawing surface: the
  // message stands in its place from the start.
  if (GraphicsAvailable()) {
    FGl = new T3dGlWidget(*this, this);
    FStack->addWidget(FGl);
    connect(FGl, &T3dGlWidget::GraphicsFailed, this, [this] { FStack->setCurrentWidget(FFailure); });
    connect(FGl, &T3dGlWidget::FrameRendered, this, [this] {
      if (OnFrameRendered) OnFrameRendered();
    });
  }
  FStack->addWidget(FFailure);
  if (!FGl) FStack->setCurrentWidget(FFailure);
  // The timer always runs; MoveTimerTimer returns at once unless a time drag is active.
  MoveTimer.setInterval(100);
  connect(&MoveTimer, &QTimer::timeout, this, [this] { MoveTimerTimer(); });
  MoveTimer.start();
}

TViewer3d::~TViewer3d() = default;

bool TViewer3d::GraphicsAvailable() {
  if (T3dGlWidget::ForceFailure()) return false;
  // The context probe runs once per process, while ForceFailure is checked on every call ahead of
  // the cached result.
  static const bool available = [] {
    QOpenGLContext probe;
    return probe.create();
  }();
  return available;
}

bool TViewer3d::ShowsFailure() const noexcept { return FStack->currentWidget() == FFailure; }

bool TViewer3d::Refresh(const TFix& low, const TFix& high, uint32_t flags) {
  const bool done = FScene.Refresh(low, high, flags);
  // A repaint is requested whether or not the scene finished refreshing.
  if (FGl) FGl->update();
  return done;
}

void TViewer3d::UpdatePose(int index, bool animating) {
  FScene.UpdatePose(index, animating);
  if (FGl) FGl->update();
}

void TViewer3d::SelectFlight(int index) {
  // Indexes out of range and the flight already selected are ignored.
  if (index < 0 || index >= FScene.Count() || index == FScene.Selected()) return;
  FScene.Select(index);
  UpdatePose(index, false);
}

QString TViewer3d::HeadingReadOut() const { return HeadingText(FScene.Camera); }

void TViewer3d::MouseDown(QPoint at, Qt::MouseButtons buttons) {
  FLastMouse = FPressMouse = at;
  MoveSpeed = 0;
  // Pressing both buttons together pauses the animation.
  if ((buttons & Qt::LeftButton) && (buttons & Qt::RightButton) && OnPauseAnimation) OnPauseAnimation();
}

void TViewer3d::MouseMove(QPoint at, Qt::MouseButtons buttons) {
  T3dVector& cam = FScene.Camera;
  const bool left = buttons & Qt::LeftButton, right = buttons & Qt::RightButton;
  if (left && right) {
    // With both buttons held, the vertical distance from the press point sets the time speed, and
    // MoveTimerTimer applies it.
    MoveSpeed = MoveSpeedOfDrag(FPressMouse.y(), at.y());
    FLastMouse = at;
    return;
  }
  if (right) {
    const double dist = std::hypot(cam.x, cam.y, cam.z);
    // A right drag scales the camera distance by 1 + dx/100. For example, +50 pixels gives 1.5 and
    // -50 gives 0.5. Moves of -100 pixels or more left give a ratio of 0 or below and change
    // nothing, and moving left at a distance below 0.1 is ignored.
    if (!(dist < 0.1 && at.x() <= FLastMouse.x())) {
      const double ratio = 1 + (at.x() - FLastMouse.x()) / 100.0;
      // A camera at distance zero cannot grow by scaling, so moving right then sets View3dDis to
      // 100 instead.
      if (ratio > 1 && dist == 0 && FScene.Context.Settings) {
        FScene.Context.Settings->View3dDis = 100;
      } else if (ratio > 0) {
        cam = {cam.x * ratio, cam.y * ratio, cam.z * ratio};
      }
      if (FScene.Context.Settings) FScene.SyncCamera();
    }
  } else if (left) {
    // A left drag orbits the camera by the vertical and horizontal pixel differences since the
    // last move.
    cam = OrbitCamera(cam, FLastMouse.y() - at.y(), FLastMouse.x() - at.x());
    if (FScene.Context.Settings) FScene.SyncCamera();
  }
  FLastMouse = at;
  if (FGl) FGl->update();
}

void TViewer3d::MouseUp() { MoveSpeed = 0; }

void TViewer3d::Wheel(int notches) {
  T3dVector& cam = FScene.Camera;
  // Each notch away from the user multiplies the distance by 0.9, and each notch toward the user
  // by 1.1. For example, 3 notches away gives 0.729.
  const double factor = std::pow(notches < 0 ? 1.1 : 0.9, std::abs(notches));
  cam = {cam.x * factor, cam.y * factor, cam.z * factor};
  if (FScene.Context.Settings) FScene.SyncCamera();
  if (FGl) FGl->update();
}

void TViewer3d::MoveTimerTimer() {
  const int selected = FScene.Selected();
  // Time only moves while the camera follows a valid selected flight and a both-button drag has
  // set a non-zero speed.
  if (!FScene.Follow || selected < 0 || selected >= FScene.Count() || MoveSpeed == 0) return;
  TFlight* flight = FScene.Item(selected).Flight;
  if (!flight || flight->Count() == 0) return;
  // Each 100 ms tick moves the flight's current time by MoveSpeed seconds from the current fix.
  flight->SetCurrentTime(flight->CurrentFix().tsec + MoveSpeed);
  if (OnTimeChanged) OnTimeChanged();
  UpdatePose(selected, false);
}
