/*
 * Copies a quad of an image into a rectangular patch by walking the patch grid and projecting each
 * grid position into the image with one homography.
 */
#include <Eigen/LU>

#include "libs/tracking/region/Sampling.h"

namespace tracking {

bool SamplePlanarPatch(const Array3D<float>& image, const double* quadX, const double* quadY, int sampleCountX,
                       int sampleCountY, const Array3D<float>* mask, Array3D<float>* patch, double* samplePositionX,
                       double* samplePositionY) {
    if (!QuadInImage(image, quadX, quadY)) return false;
    patch->Reshape(sampleCountY, sampleCountX, image.Depth());
    const Eigen::Matrix3d H = GridToQuadHomography(quadX, quadY, sampleCountX, sampleCountY);
    // A mask without pixels weighs nothing.
    const bool emptyMask = mask && mask->IsEmpty();
    for (int i = 0; i < sampleCountY; ++i) {
        for (int j = 0; j < sampleCountX; ++j) {
            // The grid's far corner, not its last sample, lies on the quad's corner: with 10
            // columns over x = 20 to 30, j = 0 reads 20 and j = 9 reads 29.
            const Eigen::Vector3d p = H * Eigen::Vector3d(j, i, 1);
            const double inverseW = 1.0 / p(2);
            const float x = float(p(0) * inverseW), y = float(p(1) * inverseW);
            BilinearSampleChannels(image, y, x, &(*patch)(i, j, 0));
            if (!mask) continue;
            // The mask is read at image coordinates. Sampling one without pixels would index row
            // -1, hence the guard.
            const float m = emptyMask ? 0.0f : BilinearSample(*mask, y, x, 0);
            for (int d = 0; d < image.Depth(); ++d) (*patch)(i, j, d) *= m;
        }
    }
    // Needs a fifth entry in both quad arrays.
    const Eigen::Vector3d uvs = H.inverse() * Eigen::Vector3d(quadX[4], quadY[4], 1);
    *samplePositionX = uvs(0) / uvs(2);
    *samplePositionY = uvs(1) / uvs(2);
    return true;
}

}  // namespace tracking
