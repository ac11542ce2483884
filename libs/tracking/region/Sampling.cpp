/*
 * Holds the corner test and the grid-to-quad mapping that patch sampling and the tracker share.
 */
#include "libs/tracking/region/Sampling.h"

#include "libs/tracking/geometry/Homography.h"

namespace tracking {

bool QuadInImage(const Array3D<float>& image, const double* quadX, const double* quadY) {
    const double width = image.Width(), height = image.Height();
    for (int i = 0; i < 4; ++i) {
        // Negating the whole condition rejects not-a-number, which fails every comparison.
        if (!(quadX[i] >= 0 && quadX[i] < width && quadY[i] >= 0 && quadY[i] < height)) return false;
    }
    return true;
}

Eigen::Matrix3d GridToQuadHomography(const double* quadX, const double* quadY, int sampleCountX, int sampleCountY) {
    Eigen::MatrixXd grid(2, 4), quad(2, 4);
    // Filled row by row: four x, then four y. Column i here pairs with quad corner i.
    grid << 0, sampleCountX, sampleCountX, 0, 0, 0, sampleCountY, sampleCountY;
    quad << quadX[0], quadX[1], quadX[2], quadX[3], quadY[0], quadY[1], quadY[2], quadY[3];
    Eigen::Matrix3d H;
    Homography2DFromCorrespondencesLinear(grid, quad, &H, 1e-12);
    return H;
}

}  // namespace tracking
